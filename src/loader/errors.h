// Numbered error codes, their messages and report_error.
#ifndef TARVIK_LOADER_ERRORS_H
#define TARVIK_LOADER_ERRORS_H

#include <stdint.h>

typedef uint8_t ErrorCode;
constexpr uint8_t ERROR_CODE_COUNT = 43;

extern ErrorCode last_error;
extern uint32_t error_address;

const char* error_message(ErrorCode code);
void report_error(ErrorCode code);

void errors_load_defaults();

#endif
