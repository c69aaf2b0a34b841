// Loading a program file into target memory: the choice of the reader and
// the object-file reader, in write_block blocks of up to 255 bytes.
#include "console/keyboard.h"
#include "console/output.h"
#include "loader/errors.h"
#include "loader/hex_file.h"
#include "loader/monitor.h"
#include "loader/object_file.h"
#include "platform/platform.h"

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
        uint8_t block_ends = pending_count == PENDING_MAX || a != pending_next;
        if (block_ends && !send_block_and_spin()) return load_failed();
        pending_add(a, read_summed_byte());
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
