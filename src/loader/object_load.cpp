// Loading a program file into target memory: the choice of the reader and
// the object-file reader, in write_block blocks of up to 255 bytes.
#include "console/keyboard.h"
#include "console/output.h"
#include "loader/errors.h"
#include "loader/hex_file.h"
#include "loader/monitor.h"
#include "loader/object_file.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t BLOCK_DATA_OFFSET = 5;  // data bytes follow the write_block header
constexpr uint8_t BLOCK_MAX = 255;

void close_load_file() {
  dos_close(load_file);
  load_file = 0;
}

uint8_t load_failed() {
  close_load_file();
  return 0;
}

}  // namespace

uint8_t load_program_file(const char* path) {
  load_file = dos_open(path, "rb");
  if (!load_file) {
    report_error(1);
    return 0;
  }
  if (is_object_file_start(peek_first_byte())) return load_object_file();
  return load_hex_file();
}

uint8_t load_object_file() {
  spinner_index = 0;
  pending_count = 0;
  record_sum = 0;
  uint8_t content_seen = 0;

  for (;;) {
    uint8_t type = read_summed_byte();
    if (type == RECORD_END || break_flag) break;
    uint16_t length = read_record_length();
    if (is_content_record(type) && length >= CONTENT_HEADER_LENGTH) {
      uint32_t address = read_record_address();
      if (!content_seen) {
        pending_start = address;
        pending_next = address;
        content_seen = 1;
      }
      uint16_t count = uint16_t(length - CONTENT_HEADER_LENGTH);
      for (uint16_t i = 0; i < count; i++) {
        uint32_t a = address + i;
        // A full block, or a jump in the addresses, sends what is pending
        // (even an empty block, as for a record without data).
        if (pending_count == BLOCK_MAX || a != pending_next) {
          if (send_pending_block() != 0) return load_failed();
          pending_start = a;
          pending_count = 0;
          show_spinner();
        }
        packet_buffer[BLOCK_DATA_OFFSET + pending_count] = read_summed_byte();
        pending_count++;
        pending_next = a + 1;
      }
      read_summed_byte();  // checksum
    } else {
      skip_record_body(length);
    }
    if (record_sum != 0) {
      last_error = 16;
      return load_failed();
    }
  }

  close_load_file();
  if (pending_count != 0 && send_pending_block() != 0) return 0;
  con_printf("\n");
  return 1;
}
