// Building arg_line: the program's path and the arguments joined with
// blanks, or the TARVIK environment string when there are no arguments.
#include <stdint.h>
#include <string.h>

#include "console/output.h"
#include "startup/command_line.h"
#include "startup/options.h"

char arg_line[ARG_LINE_SIZE];
char arg_line_as_given[ARG_LINE_SIZE];
uint16_t arg_pos;
int stored_argc;
char** stored_argv;

static uint16_t arg_length;

void store_arguments(int argc, char** argv) {
  stored_argc = argc;
  stored_argv = argv;
}

// Room is always kept for the two closing NUL bytes.
static void arg_append_char(char c) {
  if (arg_length >= ARG_LINE_SIZE - 2) usage_error();
  arg_line[arg_length] = c;
  arg_length++;
}

static void arg_append(const char* text) {
  for (; *text != '\0'; text++) arg_append_char(*text);
}

// A host path holds "/" and may hold blanks, which are separators of the
// command line; in quotes the tokenizer reads it as one token. A quote
// character in the path is doubled. A line end cannot be quoted.
static void arg_append_path(const char* path) {
  arg_append_char('"');
  for (; *path != '\0'; path++) {
    if (*path == '\n' || *path == '\r') usage_error();
    if (*path == '"') arg_append_char('"');
    arg_append_char(*path);
  }
  arg_append_char('"');
  arg_append_char(' ');
}

static void arg_upper_case() {
  for (uint16_t i = 0; i < arg_length; i++) {
    if (arg_line[i] >= 'a' && arg_line[i] <= 'z') arg_line[i] = char(arg_line[i] - 'a' + 'A');
  }
}

void build_arg_line() {
  arg_length = 0;
  if (stored_argc >= 1) arg_append_path(stored_argv[0]);
  for (int i = 1; i < stored_argc; i++) {
    arg_append(stored_argv[i]);
    arg_append_char(' ');
  }
  if (stored_argc == 1) {
    const char* environment = dos_getenv("TARVIK");
    if (environment != 0) {
      con_printf("ENVIRONMENT STRING: TARVIK= %s \n\n", environment);
      arg_append(environment);
    }
  }
  arg_line[arg_length] = '\0';
  arg_line[arg_length + 1] = '\0';
  memcpy(arg_line_as_given, arg_line, arg_length + 2);
  arg_upper_case();
  arg_pos = 0;
}

void command_line_load_defaults() {
  memset(arg_line, 0, sizeof arg_line);
  memset(arg_line_as_given, 0, sizeof arg_line_as_given);
  arg_pos = 0;
  arg_length = 0;
  stored_argc = 0;
  stored_argv = 0;
}
