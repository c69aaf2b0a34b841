// The scan of an Intel HEX FLASH file, so that it passes the same check
// against target memory as an object file.
#include "loader/errors.h"
#include "loader/hex_file.h"
#include "loader/object_file.h"

namespace {

// A record without data names no memory, so it does not move the range.
void scan_record(uint32_t a, uint16_t count) {
  if (count != 0) image_take_range(a, count);
}

}  // namespace

uint8_t scan_hex_file() {
  image_reset();
  uint8_t result = 1;
  if (hex_read_records(scan_record, image_add_byte) != READ_DONE) {
    report_error(15);
    result = 0;
  }
  close_load_file();
  return result;
}
