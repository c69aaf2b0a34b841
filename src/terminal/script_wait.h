// A script's wait for a text: what the board has sent since the script (or
// the file it sends) last typed a character, with the board's echo of that
// character left out, searched for the text the wait names.
#ifndef TARVIK_TERMINAL_SCRIPT_WAIT_H
#define TARVIK_TERMINAL_SCRIPT_WAIT_H

#include <stdint.h>

// How many of the board's latest bytes a wait looks back on when it begins.
constexpr uint16_t WAIT_SEEN_SIZE = 1024;

void wait_typed(uint8_t c);        // a character went to the board
void wait_received(uint8_t byte);  // the board sent a byte (XON not included)
// Starts looking for length bytes of text (at most a script line) in what
// has come already and in what comes from now on.
void wait_begin(const char* text, uint8_t length);
uint8_t wait_found();  // the text has come since wait_begin
const char* wait_text();
void wait_end();

void wait_load_defaults();

#endif
