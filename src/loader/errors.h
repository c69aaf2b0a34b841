// Numbered error codes, their messages and report_error.
#ifndef TARVIK_LOADER_ERRORS_H
#define TARVIK_LOADER_ERRORS_H

#include <stdint.h>

#include "shared/shared.h"

extern uint32_t error_address;

constexpr ErrorCode ERROR_BAD_TRANSMISSION = 14;
constexpr ErrorCode ERROR_NO_RAM_AT = 21;  // 22 to 28: the monitor's other refusals
// Target memory differs from FLASH when it is checked again after a load.
constexpr ErrorCode ERROR_VERIFY = 29;

const char* error_message(ErrorCode code);
void report_error(ErrorCode code);
// A file that cannot be opened for reading: its path on a line of its own,
// then the report of code 1, so the user knows which file is missing.
void report_missing_file(const char* path);

void errors_load_defaults();

#endif
