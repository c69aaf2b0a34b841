// A line typed for a dialog's prompt.
#ifndef TARVIK_CONSOLE_LINE_INPUT_H
#define TARVIK_CONSOLE_LINE_INPUT_H

#include <stdint.h>

// Reads one line into buffer (at most size - 1 characters and a NUL),
// echoed at the cursor, the Enter not included; returns its length.
// Backspace takes back a character, Esc the whole line; Ctrl-C abandons
// the line (the result is 0, as for an empty one).
uint16_t con_read_line(char* buffer, uint16_t size);

#endif
