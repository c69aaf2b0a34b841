// The Intel HEX record format: hexadecimal digits, bytes with the record's
// running sum, and the fields every HEX reader shares.
#include "loader/hex_file.h"
#include "loader/object_file.h"
#include "platform/platform.h"

namespace {

uint8_t read_hex_char() {
  int c = dos_getc(load_file);
  return c < 0 ? 0xFF : uint8_t(c);
}

}  // namespace

uint8_t hex_digit_value(uint8_t c) {
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
  if (c >= '0' && c <= '9') return uint8_t(c - '0');
  if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
  return c;
}

uint8_t hex_byte() {
  uint8_t high = hex_digit_value(read_hex_char());
  uint8_t low = hex_digit_value(read_hex_char());
  uint8_t byte = uint8_t(high << 4 | low);
  record_sum = uint8_t(record_sum + byte);
  return byte;
}

HexRecordHead hex_read_head() {
  int c;
  do {
    c = dos_getc(load_file);
  } while (c >= 0 && c != ':');
  record_sum = 0;
  HexRecordHead head;
  head.count = hex_byte();
  uint16_t high = hex_byte();
  uint16_t low = hex_byte();
  head.address = uint16_t(high << 8 | low);
  head.type = hex_byte();
  return head;
}

uint32_t hex_read_base(uint8_t type) {
  if (type == HEX_SEGMENT_BASE) {
    uint32_t high = hex_byte();
    uint32_t low = hex_byte();
    return (high << 8 | low) * 16;
  }
  hex_byte();  // the upper 8 bits of a 32-bit address: ignored
  return uint32_t(hex_byte()) << 16;
}
