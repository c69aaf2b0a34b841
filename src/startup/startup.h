// The entry and the start-up order.
#ifndef TARVIK_STARTUP_STARTUP_H
#define TARVIK_STARTUP_STARTUP_H

#include "platform/platform.h"

// The directory prefix of the program's own path; BOOT and FLASH lie there.
extern char program_dir[PLATFORM_PATH_SIZE];

// The program's entry, called by the platform's main with the program's own
// path first. It never returns.
[[noreturn]] void program_entry(int argc, char** argv);
void show_banner();
void setup_line();

#endif
