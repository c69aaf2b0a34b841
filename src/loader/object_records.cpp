// The object-file record format: reading bytes with the running checksum
// and the fields every reader shares.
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

uint16_t read_record_length() {
  uint16_t low = read_summed_byte();
  uint16_t high = read_summed_byte();
  return uint16_t(high << 8 | low);
}

uint32_t read_record_address() {
  uint32_t bank = read_summed_byte();
  uint32_t low = read_summed_byte();
  uint32_t high = read_summed_byte();
  read_summed_byte();  // spare
  return bank << 16 | high << 8 | low;
}

uint8_t is_content_record(uint8_t type) {
  return type == RECORD_CONTENT || type == RECORD_CONTENT_ALT;
}

void skip_record_body(uint16_t length) {
  for (uint16_t i = 0; i < length; i++) read_summed_byte();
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
