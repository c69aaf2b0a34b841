// The option parser: the option table and the actions that fill the line
// and script settings.
#include <stdint.h>
#include <string.h>

#include "console/output.h"
#include "serial/line.h"
#include "startup/command_line.h"
#include "startup/options.h"
#include "startup/startup.h"


// Longest token taken for an option name.
constexpr uint16_t OPTION_NAME_MAX = 64;
// The count includes the radix letter, so a binary rate has room for nine digits: 111111111B, or
// 511, is the highest.
constexpr uint8_t BAUD_ARGUMENT_MAX = 10;
constexpr uint8_t SCRIPT_ARGUMENT_MAX = 80;

enum OptionAction : uint8_t { OPTION_END, OPTION_COM, OPTION_BAUD, OPTION_SCRIPT };

struct OptionEntry {
  const char* name;
  OptionAction action;
  uint8_t com;  // the COM line of OPTION_COM
};

// Searched in order up to the end entry; a name must match the whole token.
constexpr OptionEntry OPTION_TABLE[] = {
    {"1", OPTION_COM, 1},
    {"2", OPTION_COM, 2},
    {"3", OPTION_COM, 3},
    {"4", OPTION_COM, 4},
    {"BAUDRATE", OPTION_BAUD, 0},
    {"BR", OPTION_BAUD, 0},
    {"B", OPTION_BAUD, 0},
    {"SCRIPT", OPTION_SCRIPT, 0},
    {"SCR", OPTION_SCRIPT, 0},
    {"S", OPTION_SCRIPT, 0},
    {0, OPTION_END, 0},
};

// A token that matches no name yields the end entry, which run_option answers with the usage
// error. The action is tested first because that entry's name is null and must not reach strcmp.
static const OptionEntry* find_option() {
  const OptionEntry* entry = OPTION_TABLE;
  while (entry->action != OPTION_END && strcmp(entry->name, token) != 0) entry++;
  return entry;
}

// Expects the option's name as the current token. In "BAUDRATE (2400) 2" the name ends by "(", the
// blank before it being absorbed, and 2400 ends by ")". On return the argument is in token.
void option_argument(uint8_t max_length, uint8_t is_path) {
  if (token_end != '(') usage_error();
  token_in_path = is_path;
  next_token();
  token_in_path = 0;
  if (token_end != ')') usage_error();
  if (token_len < 1 || token_len > max_length) usage_error();
}

static void baud_option() {
  if (baud_given) usage_error();
  // setup_line puts in the default rate only while this is 0, so an explicit rate of 0 is kept.
  baud_given = 1;
  option_argument(BAUD_ARGUMENT_MAX, 0);
  baud_rate = parse_number();
}

static void script_option() {
  if (script_requested) usage_error();
  script_requested = 1;
  option_argument(SCRIPT_ARGUMENT_MAX, 1);
  // Up to 80 characters and the terminator are written, so script_path needs at least 81 bytes.
  memcpy(script_path, token, token_len);
  script_path[token_len] = '\0';
  con_printf("scriptpath = %s \n\n", script_path);
}

static void run_option(const OptionEntry* entry) {
  switch (entry->action) {
    case OPTION_COM:
      // A repeated port is no error, unlike a repeated rate or script: the last one counts.
      com_port = entry->com;
      com_given = 1;
      break;
    case OPTION_BAUD:
      baud_option();
      break;
    case OPTION_SCRIPT:
      script_option();
      break;
    case OPTION_END:
      usage_error();
  }
}

void parse_options() {
  build_arg_line();

  // The program's own path comes first, in one token however long.
  token_limit = PATH_TOKEN_LIMIT;
  token_in_path = 1;
  get_token();
  token_in_path = 0;
  // A token that reached the limit may have been cut, and its remainder would be read as an
  // option.
  if (token_len >= PATH_TOKEN_LIMIT) usage_error();
  program_dir_from(token, token_len);
  token_limit = TOKEN_MAX;

  next_token();
  // next_token passes over empty tokens, so a length of 0 means the end of the line.
  while (token_len != 0) {
    if (token_len > OPTION_NAME_MAX) usage_error();
    run_option(find_option());
    next_token();
  }
}

void options_load_defaults() {
  memset(script_path, 0, sizeof script_path);
  script_requested = 0;
  run_status = 0;
  run_hopeless = 0;
  boot_running = 0;
  memset(token, 0, sizeof token);
  token_len = 0;
  token_end = 0;
  token_limit = TOKEN_MAX;
  token_in_path = 0;
  command_line_load_defaults();
  program_dir_load_defaults();
  line_load_defaults();
}
