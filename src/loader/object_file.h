// Object files: the record format, the scan of FLASH and the object loader.
#ifndef TARVIK_LOADER_OBJECT_FILE_H
#define TARVIK_LOADER_OBJECT_FILE_H

#include <stdint.h>

struct DosFile;

constexpr uint8_t RECORD_END = 0xFF;
constexpr uint8_t RECORD_CONTENT = 0xB9;
constexpr uint8_t RECORD_CONTENT_ALT = 0xE9;

extern DosFile* load_file;
extern uint8_t record_sum;
extern uint32_t image_low;
extern uint32_t image_end;
extern uint16_t image_sum;

uint8_t read_summed_byte();
uint8_t scan_object_file(const char* path);
uint8_t load_program_file(const char* path);
uint8_t load_object_file();

// Closes load_file, whoever opened it; load_failed also gives the 0 that
// a reader's failure returns.
void close_load_file();
uint8_t load_failed();

// The pending block shared with the Intel HEX reader: packet_buffer from
// byte 5 on, its start address and count, and the progress spinner.
constexpr uint8_t PENDING_DATA_OFFSET = 5;  // data bytes follow the write_block header
constexpr uint8_t PENDING_MAX = 255;
extern uint32_t pending_start;
extern uint8_t pending_count;
extern uint32_t pending_next;
extern uint8_t spinner_index;
// Collects the byte for address a; an empty block starts at a.
void pending_add(uint32_t a, uint8_t byte);
uint8_t send_pending_block();  // 0 or the ErrorCode of write_block
// A block sent while reading: the spinner turns and the block begins anew,
// empty. 0 when write_block failed.
uint8_t send_block_and_spin();

// The FLASH file's scan whatever its form: the first byte chooses the
// object-file or the Intel HEX scan, as load_program_file chooses its reader.
uint8_t scan_program_file(const char* path);

// Pieces of the record format shared by the scan, the loader and the BOOT
// stream (each byte read with read_summed_byte).
uint16_t read_record_length();   // two bytes, low first
uint32_t read_record_address();  // bank, offset low, offset high, then the spare byte
uint8_t is_content_record(uint8_t type);
// Content records shorter than this carry no address: they are skipped by
// their length like any other record.
constexpr uint16_t CONTENT_HEADER_LENGTH = 5;
void skip_record_body(uint16_t length);

// The scan's results, built up record by record by both scans.
void image_reset();
void image_take_range(uint32_t address, uint32_t count);
void image_add_byte(uint32_t address, uint8_t value);

// The first byte of a program file chooses its reader: 0x70 and 0x80 or
// above (0xFF for an empty file) are object files, the rest Intel HEX.
uint8_t is_object_file_start(uint8_t first);
// Reads the first byte of the open load_file and pushes it back.
uint8_t peek_first_byte();

void object_file_load_defaults();

#endif
