#include "platform/posix/curses_exit.h"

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
  if (cap && cap != reinterpret_cast<const char*>(-1)) putp(cap);
  clearok(curscr, TRUE);
}

}  // namespace posix
