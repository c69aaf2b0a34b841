// Script files: timed text, file sending, capture and exit.
#ifndef TARVIK_TERMINAL_SCRIPT_H
#define TARVIK_TERMINAL_SCRIPT_H

#include <stdint.h>

struct DosFile;

constexpr uint16_t SCRIPT_LINE_SIZE = 80;

extern uint8_t script_active;
extern DosFile* script_file;
extern char script_line[SCRIPT_LINE_SIZE];
extern char* script_pos;
extern uint16_t script_delay;    // ticks of quiet, or a wait's time-out
extern uint8_t script_failed;     // the script could not run on: not found, a wait timed out
extern uint8_t script_waiting;    // the current line waits for a text

void script_step();
void read_script_line();
void script_clear_line();  // empty script_line, script_pos at its start

void script_load_defaults();

#endif
