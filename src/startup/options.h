// The command line: arg_line, the tokenizer, the option table, the numbers
// with radix letters, the usage text and the line errors.
#ifndef TARVIK_STARTUP_OPTIONS_H
#define TARVIK_STARTUP_OPTIONS_H

#include <stdint.h>

#include "platform/platform.h"

constexpr uint16_t SCRIPT_PATH_SIZE = 81;
constexpr uint8_t TOKEN_MAX = 127;

extern char script_path[SCRIPT_PATH_SIZE];
extern uint8_t script_requested;

void store_arguments(int argc, char** argv);
void parse_options();
uint8_t get_token();
void next_token();
void option_argument(uint8_t max_length);
uint16_t parse_number();
[[noreturn]] void usage_error();
[[noreturn]] void report_line_error(uint8_t code);

void options_load_defaults();

#endif
