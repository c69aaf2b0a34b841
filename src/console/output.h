// Console output: formatted text and received bytes to the screen emulator,
// with the copy to the capture file; the cursor operations of the dialogs.
#ifndef TARVIK_CONSOLE_OUTPUT_H
#define TARVIK_CONSOLE_OUTPUT_H

#include <stdint.h>

struct DosFile;

extern DosFile* capture_file;  // the open capture file, or 0
extern uint8_t capture_on;     // output is copied to capture_file

void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_echo(uint8_t byte);
uint8_t capture_write(DosFile* file, const char* text);

void save_cursor();
void restore_cursor();
void clear_to_eol();
void cursor_to(uint8_t row, uint8_t column);

void output_load_defaults();

#endif
