#include "platform/posix/curses_exit.h"

#include <cstdio>

// term.h defines macros with common names (columns, lines, bell): it stays
// in this file alone.
#include <curses.h>
#include <term.h>

namespace posix {

std::string curses_exit_sequence() {
  std::string text;
  for (const char* name : {"sgr0", "cnorm", "rmcup"}) {
    const char* cap = tigetstr(name);
    if (cap && cap != reinterpret_cast<const char*>(-1)) text += cap;
  }
  return text;
}

bool curses_can_address() {
  const char* cap = tigetstr("cup");
  return cap && cap != reinterpret_cast<const char*>(-1);
}

void curses_enter_again() {
  reset_prog_mode();
  const char* cap = tigetstr("smcup");
  // putp writes through stdout's buffer, curses through its own: flushed
  // now, the switch to the program's screen comes before the redraw, not
  // at the exit after the switch back.
  if (cap && cap != reinterpret_cast<const char*>(-1)) putp(cap);
  std::fflush(stdout);
  clearok(curscr, TRUE);
}

}  // namespace posix
