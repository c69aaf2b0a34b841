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

#endif
