// Intel HEX files.
#ifndef TARVIK_LOADER_HEX_FILE_H
#define TARVIK_LOADER_HEX_FILE_H

#include <stdint.h>

uint8_t load_hex_file();
uint8_t hex_byte();
uint8_t hex_digit_value(uint8_t c);

// Record types.
constexpr uint8_t HEX_DATA = 0x00;
constexpr uint8_t HEX_SEGMENT_BASE = 0x02;
constexpr uint8_t HEX_LINEAR_BASE = 0x04;

// The fields before a record's data. Reading them skips everything up to
// the next ":" and starts the record's sum; past the end of the file every
// character reads as 0xFF, so the type reads as 0xFF and ends the file.
struct HexRecordHead {
  uint8_t count;
  uint16_t address;
  uint8_t type;
};
HexRecordHead hex_read_head();
// The new base from the data of a type 02 or 04 record.
uint32_t hex_read_base(uint8_t type);

// The scan of an Intel HEX FLASH file (load_file open, first byte pushed
// back): image_low, image_end and image_sum from its data records, as the
// object-file scan finds them. Result 1, or 0 after a reported failure.
uint8_t scan_hex_file();

#endif
