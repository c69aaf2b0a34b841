// The scan of the FLASH file: its address range and the sum the monitor
// gives for that range, found without sending anything.
#include "loader/errors.h"
#include "loader/hex_file.h"
#include "loader/object_file.h"
#include "platform/platform.h"

uint32_t image_low = 0;
uint32_t image_end = 0;
uint16_t image_sum = 0;

void image_reset() {
  image_sum = 0;
  image_low = 0xFFFFFFFFu;
  image_end = 0;
}

// The range ends on an even address: the monitor sums whole 16-bit words.
void image_take_range(uint32_t address, uint16_t count) {
  if (address < image_low) image_low = address;
  if (address + count > image_end) image_end = address + count;
  if (image_end & 1) image_end++;
}

// Memory summed as 16-bit little-endian words: a byte at an odd address is
// the high byte of its word. The byte is widened before the shift, which a
// 16-bit int could not hold.
uint8_t image_add_byte(uint32_t address, uint8_t value) {
  uint16_t word = (address & 1) ? uint16_t(uint16_t(value) << 8) : value;
  image_sum = uint16_t(image_sum + word);
  return 1;
}

namespace {

// Reads the open load_file to its end record.
uint8_t scan_object_records() {
  image_reset();
  if (object_read_records(image_take_range, image_add_byte) != READ_DONE) {
    report_error(16);
    return load_failed();
  }
  close_load_file();
  return 1;
}

uint8_t open_for_scan(const char* path) {
  load_file = dos_open(path, "rb");
  if (load_file) return 1;
  report_missing_file(path);
  return 0;
}

}  // namespace

uint8_t scan_object_file(const char* path) {
  if (!open_for_scan(path)) return 0;
  return scan_object_records();
}

uint8_t scan_program_file(const char* path) {
  if (!open_for_scan(path)) return 0;
  if (is_object_file_start(peek_first_byte())) return scan_object_records();
  return scan_hex_file();
}
