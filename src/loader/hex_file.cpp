// Loading an Intel HEX file into target memory, in the same blocks and with
// the same spinner as the object-file reader.
#include "console/keyboard.h"
#include "console/output.h"
#include "loader/errors.h"
#include "loader/hex_file.h"
#include "loader/monitor.h"
#include "loader/object_file.h"
#include "platform/platform.h"

namespace {

// Collects the data bytes of one record, sending the pending block where it
// is full or the addresses jump. 0 when a block could not be sent.
uint8_t collect_data(uint32_t a, uint8_t count) {
  for (uint16_t i = 0; i < count; i++, a++) {
    uint8_t block_ends = pending_count == PENDING_MAX || (pending_count != 0 && a != pending_next);
    if (block_ends && !send_block_and_spin()) return 0;
    pending_add(a, hex_byte());
  }
  return 1;
}

}  // namespace

uint8_t load_hex_file() {
  uint32_t base = 0;
  spinner_index = 0;
  pending_count = 0;

  // A break ends the reading as the end of the file does, so what was read
  // so far is in target memory.
  while (!break_flag) {
    HexRecordHead head = hex_read_head();
    uint32_t a = base + head.address;
    if (head.type == HEX_DATA) {
      if (!collect_data(a, head.count)) return load_failed();
    } else if (head.type == HEX_SEGMENT_BASE || head.type == HEX_LINEAR_BASE) {
      base = hex_read_base(head.type);
    } else {
      break;
    }
    hex_byte();  // checksum
    if (record_sum != 0) {
      last_error = 15;
      return load_failed();
    }
  }

  con_printf("\n");
  close_load_file();
  if (pending_count != 0 && send_pending_block() != 0) return 0;
  return 1;
}
