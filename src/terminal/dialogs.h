// The hot-key dialogs and leaving the program.
#ifndef TARVIK_TERMINAL_DIALOGS_H
#define TARVIK_TERMINAL_DIALOGS_H

void exit_dialog();
void send_file_dialog();
void capture_dialog();
[[noreturn]] void leave_program();

#endif
