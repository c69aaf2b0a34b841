// The object-file record format: reading bytes with the running checksum,
// and the one reader of its records.
#include "console/keyboard.h"
#include "loader/object_file.h"
#include "platform/platform.h"

DosFile* load_file = 0;
uint8_t record_sum = 0;

void close_load_file() {
  dos_close(load_file);
  load_file = 0;
}

uint8_t load_failed() {
  close_load_file();
  return 0;
}

uint8_t read_summed_byte() {
  int c = dos_getc(load_file);
  uint8_t byte = c < 0 ? 0xFF : uint8_t(c);
  record_sum = uint8_t(record_sum + byte);
  return byte;
}

namespace {

// Content records shorter than this carry no address: they are skipped by
// their length like any other record.
constexpr uint16_t CONTENT_HEADER_LENGTH = 5;

// Two bytes, low first.
uint16_t read_record_length() {
  uint16_t low = read_summed_byte();
  uint16_t high = read_summed_byte();
  return uint16_t(high << 8 | low);
}

// Bank, offset low, offset high, then the spare byte.
uint32_t read_record_address() {
  uint32_t bank = read_summed_byte();
  uint32_t low = read_summed_byte();
  uint32_t high = read_summed_byte();
  read_summed_byte();  // spare
  return bank << 16 | high << 8 | low;
}

void skip_record_body(uint16_t length) {
  for (uint16_t i = 0; i < length; i++) read_summed_byte();
}

}  // namespace

uint8_t is_content_record(uint8_t type) {
  return type == RECORD_CONTENT || type == RECORD_CONTENT_ALT;
}

uint8_t object_read_records(RecordStart on_record, RecordByte on_data) {
  record_sum = 0;
  for (;;) {
    uint8_t type = read_summed_byte();
    if (type == RECORD_END || break_flag) return READ_DONE;
    uint16_t length = read_record_length();
    if (is_content_record(type) && length >= CONTENT_HEADER_LENGTH) {
      uint32_t address = read_record_address();
      uint16_t count = uint16_t(length - CONTENT_HEADER_LENGTH);
      if (on_record) on_record(address, count);
      for (uint16_t i = 0; i < count; i++) {
        if (!on_data(address + i, read_summed_byte())) return READ_STOPPED;
      }
      read_summed_byte();  // checksum
    } else {
      skip_record_body(length);
    }
    // The sum runs over the whole file and comes to 0 at each record's end.
    if (record_sum != 0) return is_content_record(type) ? READ_BAD_DATA : READ_BAD_OTHER;
  }
}

uint8_t is_object_file_start(uint8_t first) { return first == 0x70 || first >= 0x80; }

uint8_t peek_first_byte() {
  int c = dos_getc(load_file);
  if (c < 0) return 0xFF;
  dos_ungetc(c, load_file);
  return uint8_t(c);
}

void object_file_load_defaults() {
  load_file = 0;
  record_sum = 0;
  image_low = 0;
  image_end = 0;
  image_sum = 0;
  pending_start = 0;
  pending_count = 0;
  pending_next = 0;
  spinner_index = 0;
}
