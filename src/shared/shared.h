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

// The exit statuses of a run that did not do its job, so that a shell or a
// CI job can tell them from a session that ended as it should (status 0).
// A run keeps the gravest it met, in this order, whichever way it ends.
constexpr uint8_t EXIT_CONFIG = 3;  // it cannot work: no COM line, BOOT, FLASH or the script missing or refused
constexpr uint8_t EXIT_BOOT = 4;    // the boot did not reach the flash utilities
constexpr uint8_t EXIT_WAIT = 5;    // a script's wait for a text timed out
extern uint8_t run_status;          // 0 or the gravest of the above so far
void run_failed(uint8_t status);
// The boot is under way (set while boot_target runs): a run that ends now
// has not reached the flash utilities either, and the host says that a
// line lost now spoiled the boot.
extern uint8_t boot_running;
// The status the run ends with now.
uint8_t run_verdict();
// Nothing more can come of the run (no line, no BOOT or FLASH, the script
// could not run on): where no key can end it, the host ends it.
extern uint8_t run_hopeless;

#endif
