// The command line: arg_line, the tokenizer, the option table, the numbers
// with radix letters, the usage text and the line errors.
#ifndef TARVIK_STARTUP_OPTIONS_H
#define TARVIK_STARTUP_OPTIONS_H

#include <stdint.h>

#include "shared/shared.h"
#include "startup/startup.h"

constexpr uint8_t TOKEN_MAX = 127;

void store_arguments(int argc, char** argv);
void parse_options();
uint8_t get_token();
void next_token();
// is_path: the argument names a host path: its "/" belongs to it and its
// letters keep their case.
void option_argument(uint8_t max_length, uint8_t is_path);
uint32_t parse_number();
[[noreturn]] void usage_error();
[[noreturn]] void report_line_error(uint8_t code);
// The valid rates, three to a line, the default one marked.
void list_baud_rates();

void options_load_defaults();

#endif
