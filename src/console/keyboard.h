// The keyboard through the BIOS: key codes, the key table and Ctrl-C.
#ifndef TARVIK_CONSOLE_KEYBOARD_H
#define TARVIK_CONSOLE_KEYBOARD_H

#include <stdint.h>

constexpr uint16_t CTRL_BIT = 0x400;

extern volatile uint8_t break_flag;

uint16_t key_get();
uint16_t key_pressed();
uint16_t key_read();
// The output's keyboard watch: a Ctrl-C sets break_flag at once; any other
// waiting key is kept, in order, for the next key reads.
void key_watch();
void break_install();
void break_restore();
void break_handler();

void keyboard_load_defaults();

#endif
