// The scan of an Intel HEX FLASH file, so that it passes the same check
// against target memory as an object file.
#include "console/keyboard.h"
#include "loader/errors.h"
#include "loader/hex_file.h"
#include "loader/object_file.h"
#include "platform/platform.h"

uint8_t scan_hex_file() {
  uint32_t base = 0;
  image_reset();
  uint8_t result = 1;

  while (!break_flag) {
    HexRecordHead head = hex_read_head();
    uint32_t a = base + head.address;
    if (head.type == HEX_DATA) {
      // A record without data names no memory, so it does not move the range.
      if (head.count != 0) image_take_range(a, head.count);
      for (uint16_t i = 0; i < head.count; i++) image_add_byte(a + i, hex_byte());
    } else if (head.type == HEX_SEGMENT_BASE || head.type == HEX_LINEAR_BASE) {
      base = hex_read_base(head.type);
    } else {
      break;
    }
    hex_byte();  // checksum
    if (record_sum != 0) {
      report_error(15);
      result = 0;
      break;
    }
  }

  close_load_file();
  return result;
}
