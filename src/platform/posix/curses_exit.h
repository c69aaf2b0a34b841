// The terminal's own sequence for leaving the full-screen mode (normal
// attributes, the cursor shown, the saved screen back), for a crash handler.
#ifndef TARVIK_PLATFORM_POSIX_CURSES_EXIT_H
#define TARVIK_PLATFORM_POSIX_CURSES_EXIT_H

#include <string>

namespace posix {

// Valid once the terminal has been set up.
std::string curses_exit_sequence();
// The terminal can put the cursor anywhere (a "dumb" one cannot).
bool curses_can_address();
// Back into the full-screen mode after the exit sequence was written.
void curses_enter_again();

}  // namespace posix

#endif
