// The bootstrap sequence: wake the loader, stream BOOT, check and load
// FLASH, start it.
#ifndef TARVIK_LOADER_BOOT_H
#define TARVIK_LOADER_BOOT_H

#include <stdint.h>

uint16_t boot_target();

// boot_running (shared.h) is set while boot_target runs.

// Why the boot did not reach the flash utilities, naming the stage and the
// likely causes, for the host's status line and standard error; 0 when it
// did, or has not run.
constexpr uint16_t BOOT_PROBLEM_SIZE = 112;
const char* boot_problem();

#endif
