// The Intel HEX record format: hexadecimal digits, bytes with the record's
// running sum, and the one reader of its records.
#include "console/keyboard.h"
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

namespace {

constexpr uint8_t HEX_DATA = 0x00;
constexpr uint8_t HEX_SEGMENT_BASE = 0x02;
constexpr uint8_t HEX_LINEAR_BASE = 0x04;

// The fields before a record's data.
struct HexRecordHead {
  uint8_t count;
  uint16_t address;
  uint8_t type;
};

// Skips everything up to the next ":" and starts the record's sum.
HexRecordHead read_head() {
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

// The new base from the data of a type 02 or 04 record.
uint32_t read_base(uint8_t type) {
  if (type == HEX_SEGMENT_BASE) {
    uint32_t high = hex_byte();
    uint32_t low = hex_byte();
    return (high << 8 | low) * 16;
  }
  hex_byte();  // the upper 8 bits of a 32-bit address: ignored
  return uint32_t(hex_byte()) << 16;
}

}  // namespace

uint8_t hex_read_records(RecordStart on_record, RecordByte on_data) {
  uint32_t base = 0;
  while (!break_flag) {
    HexRecordHead head = read_head();
    uint32_t a = base + head.address;
    if (head.type == HEX_DATA) {
      if (on_record) on_record(a, head.count);
      for (uint16_t i = 0; i < head.count; i++) {
        if (!on_data(a + i, hex_byte())) return READ_STOPPED;
      }
    } else if (head.type == HEX_SEGMENT_BASE || head.type == HEX_LINEAR_BASE) {
      base = read_base(head.type);
    } else {
      break;
    }
    hex_byte();  // checksum
    if (record_sum != 0) return READ_BAD_DATA;
  }
  return READ_DONE;
}
