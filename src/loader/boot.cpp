// The bootstrap sequence: wake the target's bootstrap loader, stream BOOT
// into it, check target memory against FLASH, load FLASH where it differs,
// and start it.
#include "loader/boot.h"

#include <stdio.h>
#include <string.h>

#include "console/keyboard.h"
#include "console/output.h"
#include "loader/errors.h"
#include "loader/monitor.h"
#include "loader/object_file.h"
#include "platform/platform.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "shared/shared.h"

namespace {

constexpr uint16_t BOOT_DONE = 0;
constexpr uint16_t BOOT_NO_TARGET = 1;
constexpr uint16_t BOOT_FAILED = 2;

constexpr uint8_t WAKE_UP = 0x00;
constexpr uint8_t GREETING = 0x30;
constexpr uint8_t GREETING_ANSWER = 0xAA;
constexpr uint8_t ID_LEAVE_ALONE = 0xFF;
constexpr uint8_t ID_NEEDS_RESET = 0xAA;

// The identification bytes of targets whose loader takes the BOOT stream,
// ended by 0.
constexpr uint8_t BOOT_IDS[] = {0x55, 0x5A, 0xA5, 0xB5, 0xC5, 0xD5, 0};

// Room for program_dir and the longest file name after it.
char file_path[PLATFORM_PATH_SIZE + 8];

// Why the boot stopped, in words for the host's status line; empty while
// nothing went wrong.
char problem_text[BOOT_PROBLEM_SIZE];

// The boot stopped at a stage: the reason is kept, the run's status noted,
// and the result is the one the stage gives.
uint16_t stopped(uint16_t result, uint8_t status, const char* text) {
  snprintf(problem_text, sizeof problem_text, "%s", text);
  run_failed(status);
  // Without its files the boot cannot succeed however often it is tried.
  if (status == EXIT_CONFIG) run_hopeless = 1;
  return result;
}

// The line byte a stage waited for did not come (the receive time-out) or
// came wrong: the reason says which, with the byte that came.
uint16_t wrong_answer(uint16_t result, uint8_t answer, const char* silence, const char* to_what) {
  if (rx_timeout) return stopped(result, EXIT_BOOT, silence);
  char text[80];
  snprintf(text, sizeof text, "answer %02X to %s", unsigned(answer), to_what);
  return stopped(result, EXIT_BOOT, text);
}

// A monitor command that failed, named with what went wrong; the run
// ends with the boot's status. after is said behind it.
uint16_t monitor_failed(const char* command, uint8_t code, const char* after) {
  if (rx_timeout) {
    snprintf(problem_text, sizeof problem_text, "no answer to %s: the monitor stopped, reset the board%s",
             command, after);
  } else if (code == ERROR_NO_RAM_AT) {
    snprintf(problem_text, sizeof problem_text, "%s refused: no RAM at %06lX%s", command,
             (unsigned long)error_address, after);
  } else if (code == ERROR_BAD_TRANSMISSION) {
    snprintf(problem_text, sizeof problem_text, "a bad answer to %s: check the rate and the cable%s",
             command, after);
  } else {
    snprintf(problem_text, sizeof problem_text, "%s refused (code %u)%s", command, unsigned(code), after);
  }
  run_failed(EXIT_BOOT);
  return BOOT_FAILED;
}

// Whether the setting asks the monitor for the range checksum again after
// a load: set, and neither empty nor "0", "no" or "off".
uint8_t verify_requested() {
  const char* value = dos_getenv("TARVIK_VERIFY");
  if (value == 0 || *value == 0) return 0;
  const char* off[] = {"0", "no", "NO", "No", "off", "OFF", "Off", 0};
  for (const char** entry = off; *entry != 0; entry++) {
    if (strcmp(value, *entry) == 0) return 0;
  }
  return 1;
}

void put_range(uint16_t range) {
  put_packet_address(image_low);
  packet_buffer[4] = uint8_t(range >> 8);
  packet_buffer[5] = uint8_t(range);
}

// The 16-bit sum of a range_checksum reply. Widened before the shift: a
// 16-bit int cannot hold 0x80 << 8. The two bytes are read one at a time
// (volatile): read as one big-endian word, the compiler reverses it with
// BSWAP, an instruction the 386 lacks.
uint16_t reply_sum() {
  const volatile uint8_t* reply = packet_buffer;
  return uint16_t(uint16_t(reply[0]) << 8 | reply[1]);
}

uint8_t is_boot_id(uint8_t id) {
  for (const uint8_t* entry = BOOT_IDS; *entry != 0; entry++) {
    if (*entry == id) return 1;
  }
  return 0;
}

const char* program_file(const char* name) {
  snprintf(file_path, sizeof file_path, "%s%s", program_dir, name);
  return file_path;
}

uint16_t stream_failed(const char* message) {
  close_load_file();
  con_printf("%s", message);
  report_error(16);
  return stopped(BOOT_FAILED, EXIT_CONFIG, "boot stopped: BOOT has a corrupted record");
}

// A break (Ctrl-C, SIGINT) ends the scan and the load of FLASH as at the end
// of the file. What was read by then is no image to start: the run says
// so and ends with the boot's status. break_flag stays set, so the
// terminal still hands the Ctrl-C to the board.
uint16_t broken_off() {
  return stopped(BOOT_FAILED, EXIT_BOOT, "boot broken off by Ctrl-C: FLASH not started");
}

uint8_t stream_byte(uint32_t, uint8_t byte) {
  serial_put(byte);
  return 1;
}

// Sends the data bytes of BOOT's content records as one unbroken stream:
// no addresses, lengths or checksums, nothing read from the line meanwhile.
uint16_t stream_boot_file() {
  const char* path = program_file("BOOT");
  load_file = dos_open(path, "rb");
  if (!load_file) {
    report_missing_file(path);
    return stopped(BOOT_FAILED, EXIT_CONFIG, "boot stopped: the BOOT file is missing");
  }
  uint8_t result = object_read_records(0, stream_byte);
  if (result == READ_BAD_DATA) return stream_failed("\n++++ ERROR: DATA RECORD WRONG!\n");
  if (result == READ_BAD_OTHER) return stream_failed("\n++++ ERROR: SYMBOL RECORD WRONG!\n");
  close_load_file();
  return BOOT_DONE;
}

// Everything after the identification byte of a target that takes BOOT.
uint16_t boot_monitor() {
  if (stream_boot_file() != BOOT_DONE) return BOOT_FAILED;

  serial_flush();
  serial_put(GREETING);
  uint8_t answer = read_line_byte();
  if (answer != GREETING_ANSWER) {
    con_printf("\n++++ ERROR: CONFIGURATION ERROR!\n");
    return wrong_answer(BOOT_FAILED, answer,
                        "no answer to the greeting after BOOT: the monitor did not come up, check BOOT",
                        "the greeting after BOOT, not AA: check BOOT");
  }

  const char* flash = program_file("FLASH");
  if (!scan_program_file(flash)) {
    return stopped(BOOT_FAILED, EXIT_CONFIG, "boot stopped: the FLASH file is missing or corrupted");
  }
  if (break_flag) return broken_off();
  // A file without a single data record (text, zeros, an end record only)
  // is no image: its range would ask for memory at FFFFFF and start there.
  if (image_low > image_end) {
    report_error(16);
    return stopped(BOOT_FAILED, EXIT_CONFIG, "boot stopped: the FLASH file holds no data");
  }

  uint16_t range = uint16_t(image_end - image_low);
  put_range(range);
  uint8_t code = monitor_command(CMD_RANGE_CHECKSUM);
  if (code != 0) return monitor_failed("range_checksum", code, "");

  if (reply_sum() != image_sum) {
    con_printf("Loading Flash-Utilities:  ");
    if (!load_program_file(flash)) {
      con_printf("\n++++ ERROR: CONFIGURATION ERROR!\n");
      code = last_error;
      if (code == ERROR_BAD_TRANSMISSION || code >= ERROR_NO_RAM_AT) {
        return monitor_failed("write_block", code, "");
      }
      return stopped(BOOT_FAILED, EXIT_CONFIG, "loading stopped: the FLASH file is missing or corrupted");
    }
    if (break_flag) return broken_off();
    // Asked for: what the monitor holds now is checked once more, and an
    // image that differs from FLASH is not started.
    if (verify_requested()) {
      put_range(range);
      code = monitor_command(CMD_RANGE_CHECKSUM);
      if (code != 0) return monitor_failed("range_checksum after the load", code, ", not started");
      if (reply_sum() != image_sum) {
        report_error(ERROR_VERIFY);
        char text[96];
        snprintf(text, sizeof text, "the load does not verify: the board holds sum %04X, FLASH %04X, not started",
                 unsigned(reply_sum()), unsigned(image_sum));
        return stopped(BOOT_FAILED, EXIT_BOOT, text);
      }
    }
  }

  put_packet_address(image_low);
  code = monitor_command(CMD_START_PROGRAM);
  if (code != 0) return monitor_failed("start_program", code, "");
  return BOOT_DONE;
}

uint16_t wake_and_boot() {
  serial_flush();
  serial_put(WAKE_UP);
  uint8_t id = read_line_byte();
  if (id == ID_LEAVE_ALONE) return BOOT_DONE;
  if (id == ID_NEEDS_RESET) {
    con_printf("++++ ERROR: PRESS THE RESET BUTTON ON THE TARGET SYSTEM AND TRY AGAIN!\n");
    return stopped(BOOT_FAILED, EXIT_BOOT, "the loader answered AA to the wake byte: reset the board, start again");
  }
  if (!is_boot_id(id)) {
    return wrong_answer(BOOT_NO_TARGET, id,
                        "no answer to the wake byte: reset the board, check the rate B(n) and the port",
                        "the wake byte, no loader's: check the rate B(n) and the port");
  }
  return boot_monitor();
}

}  // namespace

const char* boot_problem() { return problem_text[0] != 0 ? problem_text : 0; }

uint16_t boot_target() {
  problem_text[0] = 0;
  boot_running = 1;
  uint16_t result = wake_and_boot();
  boot_running = 0;
  // A stage that ended on the receive time-out leaves it set; the terminal
  // must still receive what the target sends from now on.
  serial_clear_timeout();
  return result;
}
