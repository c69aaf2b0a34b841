// The board's output as a script's wait sees it. An echo is what comes
// back first, byte for byte, of what was typed; the first byte that differs
// ends it, so a board that does not echo loses at most bytes equal to what
// was just typed, and only at the start of its answer.
#include "terminal/script_wait.h"

#include <string.h>

#include "terminal/script.h"

namespace {

uint8_t seen[WAIT_SEEN_SIZE];
uint16_t seen_count = 0;
// The typed characters whose echo has not come back, oldest first.
uint8_t echo[SCRIPT_LINE_SIZE];
uint8_t echo_count = 0;

char text[SCRIPT_LINE_SIZE];
uint8_t text_length = 0;
uint8_t waiting = 0;
uint8_t found = 0;

void drop_front(uint8_t* bytes, uint16_t* count, uint16_t n) {
  memmove(bytes, bytes + n, size_t(*count - n));
  *count = uint16_t(*count - n);
}

uint8_t ends_with_text() {
  return seen_count >= text_length && memcmp(seen + seen_count - text_length, text, text_length) == 0;
}

}  // namespace

void wait_load_defaults() {
  seen_count = 0;
  echo_count = 0;
  text[0] = 0;
  text_length = 0;
  waiting = 0;
  found = 0;
}

void wait_typed(uint8_t c) {
  // What came before the typing answered something earlier.
  seen_count = 0;
  if (echo_count == sizeof echo) {
    memmove(echo, echo + 1, sizeof echo - 1);
    echo_count--;
  }
  echo[echo_count++] = c;
}

void wait_received(uint8_t byte) {
  if (echo_count != 0 && echo[0] == byte) {
    memmove(echo, echo + 1, size_t(echo_count - 1));
    echo_count--;
    return;
  }
  echo_count = 0;
  if (seen_count == WAIT_SEEN_SIZE) drop_front(seen, &seen_count, WAIT_SEEN_SIZE / 2);
  seen[seen_count++] = byte;
  if (waiting && !found && ends_with_text()) {
    found = 1;
    seen_count = 0;
  }
}

void wait_begin(const char* wanted, uint8_t length) {
  if (length >= sizeof text) length = sizeof text - 1;
  memcpy(text, wanted, length);
  text[length] = 0;
  text_length = length;
  waiting = 1;
  found = 0;
  // The earliest place where the text stands in what has come; what came
  // after it stays for the next wait.
  for (uint16_t end = text_length; end <= seen_count; end++) {
    if (memcmp(seen + end - text_length, text, text_length) == 0) {
      drop_front(seen, &seen_count, end);
      found = 1;
      return;
    }
  }
}

uint8_t wait_found() { return found; }
const char* wait_text() { return text; }

void wait_end() {
  waiting = 0;
  found = 0;
}
