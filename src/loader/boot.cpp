// The bootstrap sequence: wake the target's bootstrap loader, stream BOOT
// into it, check target memory against FLASH, load FLASH where it differs,
// and start it.
#include "loader/boot.h"

#include <stdio.h>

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
  return BOOT_FAILED;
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
    return BOOT_FAILED;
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
  if (read_line_byte() != GREETING_ANSWER) {
    con_printf("\n++++ ERROR: CONFIGURATION ERROR!\n");
    return BOOT_FAILED;
  }

  const char* flash = program_file("FLASH");
  if (!scan_program_file(flash)) return BOOT_FAILED;
  // A file without a single data record (text, zeros, an end record only)
  // is no image: its range would ask for memory at FFFFFF and start there.
  if (image_low > image_end) {
    report_error(16);
    return BOOT_FAILED;
  }

  put_packet_address(image_low);
  uint16_t range = uint16_t(image_end - image_low);
  packet_buffer[4] = uint8_t(range >> 8);
  packet_buffer[5] = uint8_t(range);
  if (monitor_command(CMD_RANGE_CHECKSUM) != 0) return BOOT_FAILED;

  // Widened before the shift: a 16-bit int cannot hold 0x80 << 8. The two
  // bytes are read one at a time (volatile): read as one big-endian word,
  // the compiler reverses it with BSWAP, an instruction the 386 lacks.
  const volatile uint8_t* reply = packet_buffer;
  uint16_t target_sum = uint16_t(uint16_t(reply[0]) << 8 | reply[1]);
  if (target_sum != image_sum) {
    con_printf("Loading Flash-Utilities:  ");
    if (!load_program_file(flash)) {
      con_printf("\n++++ ERROR: CONFIGURATION ERROR!\n");
      return BOOT_FAILED;
    }
  }

  put_packet_address(image_low);
  if (monitor_command(CMD_START_PROGRAM) != 0) return BOOT_FAILED;
  return BOOT_DONE;
}

uint16_t wake_and_boot() {
  serial_flush();
  serial_put(WAKE_UP);
  uint8_t id = read_line_byte();
  if (id == ID_LEAVE_ALONE) return BOOT_DONE;
  if (id == ID_NEEDS_RESET) {
    con_printf("++++ ERROR: PRESS THE RESET BUTTON ON THE TARGET SYSTEM AND TRY AGAIN!\n");
    return BOOT_FAILED;
  }
  if (!is_boot_id(id)) return BOOT_NO_TARGET;
  return boot_monitor();
}

}  // namespace

uint8_t boot_running = 0;

uint16_t boot_target() {
  boot_running = 1;
  uint16_t result = wake_and_boot();
  boot_running = 0;
  // A stage that ended on the receive time-out leaves it set; the terminal
  // must still receive what the target sends from now on.
  serial_clear_timeout();
  return result;
}
