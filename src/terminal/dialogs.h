// The hot-key dialogs and leaving the program.
#ifndef TARVIK_TERMINAL_DIALOGS_H
#define TARVIK_TERMINAL_DIALOGS_H

#include <stdint.h>

// The exit dialog's hot keys, F1 and Alt-1: they work while a script runs.
bool is_exit_key(uint16_t code);
void exit_dialog();
void send_file_dialog();
void capture_dialog();
[[noreturn]] void leave_program();

#endif
