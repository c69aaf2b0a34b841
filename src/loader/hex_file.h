// Intel HEX files.
#ifndef TARVIK_LOADER_HEX_FILE_H
#define TARVIK_LOADER_HEX_FILE_H

#include <stdint.h>

#include "loader/object_file.h"

uint8_t load_hex_file();
uint8_t hex_byte();
uint8_t hex_digit_value(uint8_t c);

// The one reader of Intel HEX records, used by the scan and the load. It
// reads the open load_file record by record (each starts at the next ":"
// and begins a new sum) until a record of another type than data (00),
// segment base (02) and linear base (04), or a break: past the end of the
// file every character reads as 0xFF, so the type reads as 0xFF and ends
// the reading. For each data record it calls on_record (if given) with its
// first address (the base plus the record's address) and its count, then
// on_data with each byte as it is read and its address; on_data gives 0 to
// stop. Results as object_read_records gives them: READ_DONE, READ_BAD_DATA
// for a record whose sum is wrong, READ_STOPPED.
uint8_t hex_read_records(RecordStart on_record, RecordByte on_data);

// The scan of an Intel HEX FLASH file (load_file open, first byte pushed
// back): image_low, image_end and image_sum from its data records, as the
// object-file scan finds them. Result 1, or 0 after a reported failure.
uint8_t scan_hex_file();

#endif
