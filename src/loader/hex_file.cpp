// Loading an Intel HEX file into target memory, in the same blocks and with
// the same spinner as the object-file reader.
#include "console/output.h"
#include "loader/errors.h"
#include "loader/hex_file.h"
#include "loader/monitor.h"
#include "loader/object_file.h"

namespace {

// The data bytes of the records, sending the pending block where it is full
// or the addresses jump. 0 when a block could not be sent.
uint8_t load_byte(uint32_t a, uint8_t byte) {
  uint8_t block_ends = pending_count == PENDING_MAX || (pending_count != 0 && a != pending_next);
  if (block_ends && !send_block_and_spin()) return 0;
  pending_add(a, byte);
  return 1;
}

}  // namespace

uint8_t load_hex_file() {
  spinner_index = 0;
  pending_count = 0;
  // A break ends the reading as the end of the file does, so what was read
  // so far is in target memory.
  uint8_t result = hex_read_records(0, load_byte);
  if (result == READ_BAD_DATA) last_error = 15;
  if (result != READ_DONE) return load_failed();

  con_printf("\n");
  close_load_file();
  if (pending_count != 0 && send_pending_block() != 0) return 0;
  return 1;
}
