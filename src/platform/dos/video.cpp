// The video BIOS, INT 10h: each operation one call.
#include <stdint.h>

#include "platform/dos/real_mode.h"
#include "platform/platform.h"

namespace {

// The high byte lands in the register's upper half: pair(0x06, 5) gives 0x0605, so AH = 06h
// selects the function and AL = 5 is its argument.
uint16_t pair(uint8_t high, uint8_t low) { return uint16_t((high << 8) | low); }

// For calls that return nothing the caller needs: the registers are local, so whatever the BIOS
// puts in them is dropped. Functions with results fill their own Registers.
void video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  dos::Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  dos::interrupt_call<0x10>(r);
}

}  // namespace

void video_set_mode(uint8_t mode) { video(pair(0x00, mode)); }

void video_set_cursor_shape(uint8_t start_line, uint8_t end_line) {
  video(0x0100, 0, pair(start_line, end_line));
}

void video_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
  video(0x0200, pair(page, 0), 0, pair(row, column));
}

// The BIOS answers with the position in DX and the cursor shape in CX, high byte first: DX =
// 0x0C28 is row 12, column 40. A null pointer skips that result.
void video_get_cursor(uint8_t page, uint8_t* row, uint8_t* column, uint8_t* start_line, uint8_t* end_line) {
  dos::Registers r;
  r.ax = 0x0300;
  r.bx = pair(page, 0);
  dos::interrupt_call<0x10>(r);
  if (row != 0) *row = uint8_t(r.dx >> 8);
  if (column != 0) *column = uint8_t(r.dx);
  if (start_line != 0) *start_line = uint8_t(r.cx >> 8);
  if (end_line != 0) *end_line = uint8_t(r.cx);
}

// The window's corners are inclusive and zero-based. A count of 0 blanks the whole window with
// fill_attribute instead of moving it.
void video_scroll_up(uint8_t lines, uint8_t fill_attribute, uint8_t top, uint8_t left, uint8_t bottom,
                     uint8_t right) {
  video(pair(0x06, lines), pair(fill_attribute, 0), pair(top, left), pair(bottom, right));
}

void video_scroll_down(uint8_t lines, uint8_t fill_attribute, uint8_t top, uint8_t left, uint8_t bottom,
                       uint8_t right) {
  video(pair(0x07, lines), pair(fill_attribute, 0), pair(top, left), pair(bottom, right));
}

// The BIOS writes count copies from the cursor onwards and leaves the cursor where it was, unlike
// the teletype call, which advances it.
void video_write_char(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count) {
  video(pair(0x09, character), pair(page, attribute), count);
}

void video_teletype(uint8_t character, uint8_t page, uint8_t colour) {
  video(pair(0x0E, character), pair(page, colour));
}

VideoMode video_get_mode() {
  dos::Registers r;
  r.ax = 0x0F00;
  dos::interrupt_call<0x10>(r);
  // One call gives all three values: AL the mode, AH the number of columns, BH the active page.
  return VideoMode{uint8_t(r.ax), uint8_t(r.ax >> 8), uint8_t(r.bx >> 8)};
}

// Function 11h/30h with BH = 0: DL is the number of rows - 1 on an EGA or
// later; a CGA or MDA BIOS does not know the call and leaves DL as given.
uint8_t video_font_rows(uint8_t preset_last_row) {
  dos::Registers r;
  r.ax = 0x1130;
  r.bx = 0x0000;
  r.dx = preset_last_row;
  dos::interrupt_call<0x10>(r);
  return uint8_t(r.dx);
}
