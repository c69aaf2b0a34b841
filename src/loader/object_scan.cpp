// The scan of the FLASH file: its address range and the sum the monitor
// gives for that range, found without sending anything.
#include "console/keyboard.h"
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
void image_take_range(uint32_t address, uint32_t count) {
  if (address < image_low) image_low = address;
  if (address + count > image_end) image_end = address + count;
  if (image_end & 1) image_end++;
}

// Memory summed as 16-bit little-endian words: a byte at an odd address is
// the high byte of its word. The byte is widened before the shift, which a
// 16-bit int could not hold.
void image_add_byte(uint32_t address, uint8_t value) {
  uint16_t word = (address & 1) ? uint16_t(uint16_t(value) << 8) : value;
  image_sum = uint16_t(image_sum + word);
}

namespace {

uint8_t scan_failed() {
  report_error(16);
  return load_failed();
}

// Reads the open load_file to its end record.
uint8_t scan_object_records() {
  record_sum = 0;
  image_reset();
  for (;;) {
    uint8_t type = read_summed_byte();
    if (type == RECORD_END || break_flag) break;
    uint16_t length = read_record_length();
    if (is_content_record(type) && length >= CONTENT_HEADER_LENGTH) {
      uint32_t address = read_record_address();
      uint16_t count = uint16_t(length - CONTENT_HEADER_LENGTH);
      image_take_range(address, count);
      for (uint16_t i = 0; i < count; i++) image_add_byte(address + i, read_summed_byte());
      read_summed_byte();  // checksum
    } else {
      skip_record_body(length);
    }
    if (record_sum != 0) return scan_failed();
  }
  close_load_file();
  return 1;
}

uint8_t open_for_scan(const char* path) {
  load_file = dos_open(path, "rb");
  if (load_file) return 1;
  report_error(1);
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
