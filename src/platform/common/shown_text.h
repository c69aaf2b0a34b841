// Text from outside the program (a device's or a file's path, an address, a
// process name read from /proc, an error text) made safe for a terminal
// before it goes to standard error: every control byte becomes \xNN, so no
// name can set the terminal's title, move its cursor or forge a line of
// its own. Controls are C0 (newline and tab too), DEL, the C1 controls as
// single bytes and in UTF-8, and any byte that is not valid UTF-8.
#ifndef TARVIK_PLATFORM_COMMON_SHOWN_TEXT_H
#define TARVIK_PLATFORM_COMMON_SHOWN_TEXT_H

#include <string>

namespace host {

std::string shown_text(const std::string& text);

// "tarvik: " and the message, shown safe, as a line of standard error.
void say(const std::string& message);
// Called before each message: the program host writes out the plain lines
// the screen holds by then, so that a log of both streams (2>&1) has a
// message after what the screen showed before it.
void set_before_saying(void (*hook)());

}  // namespace host

#endif
