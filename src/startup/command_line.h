// The joined command line and the tokenizer that reads it. Shared by the
// files of the option parser; tests look at the same state.
#ifndef TARVIK_STARTUP_COMMAND_LINE_H
#define TARVIK_STARTUP_COMMAND_LINE_H

#include <stdint.h>

#include "platform/platform.h"

// The joined, upper-cased command line, ended by two NUL bytes. It holds a
// host path first, so it is sized for one.
constexpr uint16_t ARG_LINE_SIZE = PLATFORM_PATH_SIZE;
// The program's own path is read as one token that may be as long as any
// path the host can name.
constexpr uint16_t PATH_TOKEN_LIMIT = PLATFORM_PATH_SIZE - 1;

extern char arg_line[ARG_LINE_SIZE];
// The same line before upper-casing: a path is taken from it, so that it
// names the file as the host knows it.
extern char arg_line_as_given[ARG_LINE_SIZE];
extern uint16_t arg_pos;  // the read position in arg_line

extern char token[PLATFORM_PATH_SIZE];
extern uint16_t token_len;
extern uint8_t token_end;     // the character that ended the token
extern uint16_t token_limit;  // TOKEN_MAX, or PATH_TOKEN_LIMIT for the path
// Set while a path is read (the program's own, a script's): "/" does not
// end it, and its letters keep the case they were given in.
extern uint8_t token_in_path;

// The argument count and vector as the entry received them.
extern int stored_argc;
extern char** stored_argv;

// Builds arg_line from the stored arguments (or the TARVIK environment
// string); refuses with the usage text what does not fit.
void build_arg_line();

void command_line_load_defaults();

#endif
