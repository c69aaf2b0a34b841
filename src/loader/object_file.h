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

// The pending block shared with the Intel HEX reader: packet_buffer from
// byte 5 on, its start address and count, and the progress spinner.
extern uint32_t pending_start;
extern uint8_t pending_count;
extern uint32_t pending_next;
extern uint8_t spinner_index;
uint8_t send_pending_block();  // 0 or the ErrorCode of write_block
void show_spinner();           // "\b" and the next spinner character

void object_file_load_defaults();

#endif
