// The tokenizer of the command line: words ended by separators, quotes
// with a doubled quote standing for one, a length limit per token.
#include <stdint.h>
#include <string.h>

#include "startup/command_line.h"
#include "startup/options.h"

char token[PLATFORM_PATH_SIZE];
uint16_t token_len;
uint8_t token_end;
uint16_t token_limit = TOKEN_MAX;
uint8_t token_in_path = 0;

// The characters that end a token outside quotes.
constexpr char SEPARATORS[] = {' ', ',', '#', '\n', '\r', '\0', '\t', '\x7F', '/', '\x1A', '(', ')'};
constexpr char PATH_SEPARATOR = '/';

static uint8_t is_separator(char c) {
  // In a path "/" is the host's path separator and belongs to it.
  if (token_in_path && c == PATH_SEPARATOR) return 0;
  for (char separator : SEPARATORS) {
    if (c == separator) return 1;
  }
  return 0;
}

static void skip_blanks() {
  while (arg_line[arg_pos] == ' ' || arg_line[arg_pos] == '\t') arg_pos++;
}

// The next character, a carriage return read as a line feed. The end of the
// line is never stepped over, so no call reads past it.
static char take_char() {
  char c = arg_line[arg_pos];
  if (c != '\0') arg_pos++;
  if (c == '\r') c = '\n';
  return c;
}

// The character take_char just read, as it was given when a path is read.
static char stored(char c) { return token_in_path ? arg_line_as_given[arg_pos - 1] : c; }

static uint8_t end_token(char terminator) {
  token[token_len] = '\0';
  token_end = uint8_t(terminator);
  return token_end;
}

uint8_t get_token() {
  token_len = 0;
  char quote = 0;
  skip_blanks();
  for (;;) {
    // A word longer than the limit goes on in the next token.
    if (token_len >= token_limit) return end_token(' ');
    char c = take_char();
    if (quote != 0) {
      if (c == '\n') {
        arg_pos--;  // the line end is given back
        return end_token(c);
      }
      // The end of the line closes an open quote.
      if (c == '\0') return end_token(c);
      if (c == quote) {
        if (arg_line[arg_pos] == quote) {
          arg_pos++;
          token[token_len++] = quote;
        } else {
          quote = 0;
        }
        continue;
      }
      token[token_len++] = stored(c);
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (is_separator(c)) {
      // Blanks before another separator belong to it: 'B (' ends 'B' by "(".
      if (c == ' ') {
        skip_blanks();
        if (is_separator(arg_line[arg_pos])) c = take_char();
      }
      return end_token(c);
    }
    token[token_len++] = stored(c);
  }
}

void next_token() {
  while (get_token() != '\0' && token_len == 0) {
  }
}
