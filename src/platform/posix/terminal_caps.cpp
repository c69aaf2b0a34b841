#include "platform/posix/terminal_caps.h"

#include <cstdlib>

// term.h names every capability as a macro (columns, lines, bell): it
// stays in this file alone, after its own header.
#include <term.h>

namespace posix {
namespace {

bool present(const char* cap) { return cap != nullptr && cap != reinterpret_cast<const char*>(-1); }

// A capability as the terminal takes it: terminfo's padding delays
// ("$<5>", "$<2*/>") are not bytes for the terminal, and a terminal that
// needs them today is none that this program meets.
std::string without_padding(const char* text) {
  std::string kept;
  if (!present(text)) return kept;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    kept += *p;
  }
  return kept;
}

}  // namespace

bool TerminalCaps::load(int fd) {
  int error = 0;
  if (setupterm(nullptr, fd, &error) != 0) return false;  // OK is curses.h's
  // The entry's capabilities by their variables, each one look-up in the
  // entry's table.
  address = without_padding(cursor_address);
  if (address.empty()) {
    del_curterm(cur_term);
    return false;
  }
  normal = without_padding(exit_attribute_mode);
  bold = without_padding(enter_bold_mode);
  blink = without_padding(enter_blink_mode);
  reverse = without_padding(enter_reverse_mode);
  underline = without_padding(enter_underline_mode);
  cursor_hidden = without_padding(cursor_invisible);
  cursor_shown = without_padding(cursor_normal);
  enter = without_padding(enter_ca_mode);
  leave = without_padding(exit_ca_mode);
  clear = without_padding(clear_screen);
  beep = without_padding(bell);
  if (beep.empty()) beep = "\a";
  region = without_padding(change_scroll_region);
  scroll_one = without_padding(scroll_forward);
  scroll_many = without_padding(parm_index);
  foreground = without_padding(set_a_foreground);
  background = without_padding(set_a_background);
  colours = max_colors > 0 ? max_colors : 0;
  wraps_at_once = auto_right_margin && !eat_newline_glitch;
  entry_lines = lines > 0 ? lines : 0;
  entry_columns = columns > 0 ? columns : 0;
  // Everything needed is copied: the entry is let go.
  del_curterm(cur_term);
  return true;
}

void TerminalCaps::move(std::string* out, int row, int column) const {
  *out += without_padding(tiparm(address.c_str(), row, column));
}

void TerminalCaps::colour(std::string* out, bool background_colour, int number) const {
  const std::string& format = background_colour ? background : foreground;
  if (format.empty()) return;
  *out += without_padding(tiparm(format.c_str(), number));
}

void TerminalCaps::set_region(std::string* out, int top, int bottom) const {
  *out += without_padding(tiparm(region.c_str(), top, bottom));
}

void TerminalCaps::scroll_up(std::string* out, int count) const {
  if (count > 1 && !scroll_many.empty()) {
    *out += without_padding(tiparm(scroll_many.c_str(), count));
    return;
  }
  for (int i = 0; i < count; ++i) *out += scroll_one;
}

}  // namespace posix
