// The terminal loop: keys to the target, received bytes to the screen, the
// echo-paced file send and the script step.
#ifndef TARVIK_TERMINAL_TERMINAL_H
#define TARVIK_TERMINAL_TERMINAL_H

#include <stdint.h>

struct DosFile;

constexpr int16_t FILE_CHAR_NONE = -1;

extern DosFile* send_file;     // the open file being sent
extern uint8_t send_active;
extern uint8_t echo_seen;
extern uint8_t awaiting_echo;
extern int16_t last_file_char;
extern uint16_t sent_tick;
extern uint16_t script_tick;

[[noreturn]] void terminal_loop();
// One turn of the loop (a key, a received byte or an idle step).
void terminal_turn();
uint16_t read_key();

// Starts sending file (a send still running is closed first); ends a send:
// the file closed, no echo awaited.
void send_file_start(DosFile* file);
void send_file_stop();

void terminal_load_defaults();

#endif
