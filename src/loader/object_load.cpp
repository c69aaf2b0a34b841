// Loading a program file into target memory: the choice of the reader and
// the object-file reader, in write_block blocks of up to 255 bytes.
#include "console/output.h"
#include "loader/errors.h"
#include "loader/hex_file.h"
#include "loader/monitor.h"
#include "loader/object_file.h"
#include "platform/platform.h"

uint8_t load_program_file(const char* path) {
  load_file = dos_open(path, "rb");
  if (!load_file) {
    report_missing_file(path);
    return 0;
  }
  if (is_object_file_start(peek_first_byte())) return load_object_file();
  return load_hex_file();
}

namespace {

uint8_t content_seen = 0;

// The first content record starts the first block, even one without data.
void load_record(uint32_t address, uint16_t) {
  if (content_seen) return;
  pending_start = address;
  pending_next = address;
  content_seen = 1;
}

// A full block, or a jump in the addresses, sends what is pending (even an
// empty block, as for a record without data).
uint8_t load_byte(uint32_t a, uint8_t byte) {
  uint8_t block_ends = pending_count == PENDING_MAX || a != pending_next;
  if (block_ends && !send_block_and_spin()) return 0;
  pending_add(a, byte);
  return 1;
}

}  // namespace

uint8_t load_object_file() {
  spinner_index = 0;
  pending_count = 0;
  content_seen = 0;
  uint8_t result = object_read_records(load_record, load_byte);
  if (result == READ_BAD_DATA || result == READ_BAD_OTHER) last_error = 16;
  if (result != READ_DONE) return load_failed();

  close_load_file();
  if (pending_count != 0 && send_pending_block() != 0) return 0;
  con_printf("\n");
  return 1;
}
