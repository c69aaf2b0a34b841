#include "platform/posix/terminal_caps.h"

#include <cstdlib>

// term.h defines macros with common names (columns, lines, bell): it stays
// in this file alone, after its own header, which it needs.
#include <curses.h>
#include <term.h>

#undef columns
#undef lines
#undef bell
#undef clear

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

std::string cap(const char* name) { return without_padding(tigetstr(name)); }

}  // namespace

bool TerminalCaps::load(int fd) {
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return false;
  address = cap("cup");
  if (address.empty()) {
    del_curterm(cur_term);
    return false;
  }
  normal = cap("sgr0");
  bold = cap("bold");
  blink = cap("blink");
  reverse = cap("rev");
  underline = cap("smul");
  cursor_hidden = cap("civis");
  cursor_shown = cap("cnorm");
  enter = cap("smcup");
  leave = cap("rmcup");
  clear = cap("clear");
  bell = cap("bel");
  if (bell.empty()) bell = "\a";
  foreground = cap("setaf");
  background = cap("setab");
  int number = tigetnum("colors");
  colours = number > 0 ? number : 0;
  wraps_at_once = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  number = tigetnum("lines");
  lines = number > 0 ? number : 0;
  number = tigetnum("cols");
  columns = number > 0 ? number : 0;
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

}  // namespace posix
