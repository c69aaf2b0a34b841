// The keyboard through the BIOS: key codes, the key table and Ctrl-C.
#ifndef TARVIK_CONSOLE_KEYBOARD_H
#define TARVIK_CONSOLE_KEYBOARD_H

#include <stdint.h>

constexpr uint16_t CTRL_BIT = 0x400;

extern volatile uint8_t break_flag;

uint16_t key_get();
uint16_t key_pressed();
uint16_t key_read();
void break_install();
void break_restore();
void break_handler();

void keyboard_load_defaults();

#endif
