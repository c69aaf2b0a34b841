// Numbered error codes, their messages and report_error.
#ifndef TARVIK_LOADER_ERRORS_H
#define TARVIK_LOADER_ERRORS_H

#include <stdint.h>

#include "shared/shared.h"

extern uint32_t error_address;

const char* error_message(ErrorCode code);
void report_error(ErrorCode code);

void errors_load_defaults();

#endif
