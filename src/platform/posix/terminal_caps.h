// What the host terminal's terminfo entry says about it: the sequences the
// full-screen display writes (the cursor's address, colours, attributes,
// the full-screen mode and the way out of it) and the terminal's size for
// when the kernel does not know it. Read once, through the system's
// terminfo library; the sequences are kept without their padding delays.
#ifndef TARVIK_PLATFORM_POSIX_TERMINAL_CAPS_H
#define TARVIK_PLATFORM_POSIX_TERMINAL_CAPS_H

#include <string>

namespace posix {

struct TerminalCaps {
  // Reads the entry that TERM names for the terminal on fd; false when
  // there is none or the terminal cannot put the cursor anywhere (a
  // "dumb" one).
  bool load(int fd);

  // Appends the sequence that puts the cursor at row, column (from 0).
  void move(std::string* out, int row, int column) const;
  // Appends the sequence for a foreground or background colour (0 to 15
  // where the terminal has 16); nothing where it has none.
  void colour(std::string* out, bool background, int number) const;
  bool has_colours() const { return colours >= 8 && !foreground.empty() && !background.empty(); }
  // The terminal can scroll a band of its rows up (a scroll region).
  bool can_scroll() const { return !region.empty() && !scroll_one.empty(); }
  // Appends the sequence that makes rows top to bottom the scroll region
  // (where the cursor is afterwards is not known).
  void set_region(std::string* out, int top, int bottom) const;
  // Appends what scrolls the region up by count rows, the cursor on its
  // last row.
  void scroll_up(std::string* out, int count) const;

  // Normal attributes, the cursor shown, the saved screen back.
  std::string exit_sequence() const { return normal + cursor_shown + leave; }

  std::string normal, bold, blink, reverse, underline;
  std::string cursor_hidden, cursor_shown;
  std::string enter, leave;  // the full-screen mode (the terminal's other screen)
  std::string clear, beep;
  int colours = 0;
  // Writing the last column moves the cursor on at once (no pending wrap):
  // the bottom right cell is then never written, or the screen would scroll.
  bool wraps_at_once = false;
  int entry_lines = 0, entry_columns = 0;  // the entry's size, 0 where it has none

 private:
  std::string address;  // the cursor address's format
  std::string region, scroll_one, scroll_many;
  std::string foreground, background;
};

}  // namespace posix

#endif
