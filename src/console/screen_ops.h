// The emulator's own operations, shared by its dispatch, its control and
// escape actions and its reset. Everything draws through the video BIOS;
// the emulator keeps no copy of the screen.
#ifndef TARVIK_CONSOLE_SCREEN_OPS_H
#define TARVIK_CONSOLE_SCREEN_OPS_H

#include <stdint.h>

#include "console/screen.h"

// One action of the control table or the escape table.
typedef void (*ScreenAction)();
// The control table's entry for a code that is drawn as a character.
constexpr ScreenAction SCREEN_DRAWN = nullptr;

constexpr uint8_t SCREEN_CONTROL_COUNT = 32;  // bytes 0x00-0x1F
constexpr uint8_t SCREEN_ESCAPE_FIRST = 0x20;
constexpr uint8_t SCREEN_ESCAPE_LAST = 0x7E;
constexpr uint8_t SCREEN_ESCAPE_COUNT = SCREEN_ESCAPE_LAST - SCREEN_ESCAPE_FIRST + 1;  // 95

ScreenAction screen_control_action(uint8_t byte);  // byte < 0x20; SCREEN_DRAWN or an action
ScreenAction screen_escape_action(uint8_t byte);   // byte 0x20-0x7E

// Drawing and movement.
void screen_draw(uint8_t byte);  // write at the cursor, then advance, wrap or stay
void screen_position();          // the displayed cursor to the emulator's cursor
void screen_line_feed();         // next row, scrolling the whole screen on the last
void screen_step_up();
void screen_step_down();
void screen_step_left();
void screen_step_right();
void screen_home();

// Blanks a rectangle with spaces in the current attribute.
void screen_clear(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
void screen_clear_to_end_of_line();
void screen_clear_to_end_of_screen();
void screen_clear_and_home();

#endif
