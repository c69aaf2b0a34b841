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

// The one reader of the record format, used by the BOOT stream, the scan
// and the load. It reads the open load_file from its first record to the
// end record (or a break), each byte with read_summed_byte: for every
// content record it calls on_record (if given) with the record's address
// and data count, then on_data with each data byte as it is read and its
// address; on_data gives 0 to stop the reading. Other records, and content
// records too short to carry an address, are skipped by their length.
typedef void (*RecordStart)(uint32_t address, uint16_t count);
typedef uint8_t (*RecordByte)(uint32_t address, uint8_t byte);
constexpr uint8_t READ_DONE = 0;
constexpr uint8_t READ_BAD_DATA = 1;   // a content record's sum is wrong
constexpr uint8_t READ_BAD_OTHER = 2;  // another record's sum is wrong
constexpr uint8_t READ_STOPPED = 3;    // on_data gave 0
uint8_t object_read_records(RecordStart on_record, RecordByte on_data);
uint8_t is_content_record(uint8_t type);

// The scan's results, built up record by record by both formats' scans.
void image_reset();
// Both fit a reader's on_record and on_data (image_add_byte gives 1).
void image_take_range(uint32_t address, uint16_t count);
uint8_t image_add_byte(uint32_t address, uint8_t value);

// The first byte of a program file chooses its reader: 0x70 and 0x80 or
// above (0xFF for an empty file) are object files, the rest Intel HEX.
uint8_t is_object_file_start(uint8_t first);
// Reads the first byte of the open load_file and pushes it back.
uint8_t peek_first_byte();

void object_file_load_defaults();

#endif
