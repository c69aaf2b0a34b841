// The program's shared types and state: what one subsystem sets and others
// read, kept here so that no subsystem reaches up to the one above it that
// happens to set it.
#ifndef TARVIK_SHARED_SHARED_H
#define TARVIK_SHARED_SHARED_H

#include <stdint.h>

#include "platform/platform.h"

// A numbered error, 0 to 42 (0: none); the messages are the loader's.
typedef uint8_t ErrorCode;
constexpr uint8_t ERROR_CODE_COUNT = 43;
// The last code stored by a lower layer (the monitor protocol, the file
// readers, the capture writer); the caller decides what the user sees.
extern ErrorCode last_error;

// The directory prefix of the program's own path; BOOT and FLASH lie there.
// Set at start-up, read by the loader.
extern char program_dir[PLATFORM_PATH_SIZE];

// The SCRIPT option: set by the option parser, run by the terminal, which
// clears script_requested when the script ends or fails.
constexpr uint16_t SCRIPT_PATH_SIZE = 81;
extern char script_path[SCRIPT_PATH_SIZE];
extern uint8_t script_requested;

#endif
