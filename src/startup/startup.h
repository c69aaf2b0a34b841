// The entry and the start-up order.
#ifndef TARVIK_STARTUP_STARTUP_H
#define TARVIK_STARTUP_STARTUP_H

#include <stdint.h>

#include "shared/shared.h"

// Sets program_dir from the program's path (length characters): the path up
// to and including its last "\", ":" or "/"; empty when it has none.
void program_dir_from(const char* path, uint16_t length);
void program_dir_load_defaults();

// The program's entry, called by the platform's main with the program's own
// path first. It never returns.
[[noreturn]] void program_entry(int argc, char** argv);
void show_banner();
void setup_line();
// The options are parsed and the line is being set up: from here on the
// run's end is a session's (a network port may wait for its first
// connection while the line opens).
extern uint8_t line_set_up;

// The exit statuses of a start that cannot go on, so that a shell or a CI
// job can tell them from a session that ended as it should (status 0).
constexpr int EXIT_USAGE = 2;  // a command line or an option value that cannot be used
constexpr int EXIT_LINE = EXIT_CONFIG;  // the COM line is not there or cannot be opened (shared.h)

// The parts of the usage text in order (without the syntax error's line),
// 0 after the last: the host's --help shows them too.
const char* usage_text(uint8_t part);
// The rates the line takes in table order (0 after the last), and the
// default one: the host's --help lists them.
uint32_t line_rate(uint8_t index);
uint32_t line_default_rate();

#endif
