// The baud-rate number: decimal, or octal, hexadecimal or binary by a
// closing radix letter; every value from 0 to 65535 is taken, and above it
// only 115200, the name of divisor 1.
#include <stdint.h>

#include "console/output.h"
#include "serial/line.h"
#include "startup/command_line.h"
#include "startup/options.h"

[[noreturn]] static void number_error() {
  con_printf("++++ ERROR: ILLEGAL BAUDRATE VALUE\n");
  list_baud_rates();
  dos_exit(EXIT_USAGE);
}

uint32_t parse_number() {
  uint16_t radix = 10;
  uint16_t limit = 6554;  // a value at or above the limit cannot take a digit
  uint16_t n = token_len;
  char last = n > 0 ? token[n - 1] : '\0';

  // Only one radix letter is taken off: '1BH' is hexadecimal.
  if (last == 'Q' || last == 'O') {
    radix = 8;
    limit = 8192;
    n--;
  } else if (last == 'H') {
    radix = 16;
    limit = 4096;
    n--;
  } else if (last == 'B') {
    radix = 2;
    limit = 32768;
    n--;
  } else if (last == 'D') {
    n--;
  }

  uint16_t value = 0;
  // The value as it goes on past 16 bits, held at a ceiling once it is
  // past the one larger rate there is.
  uint32_t wide = 0;
  uint8_t too_large = 0;
  for (uint16_t i = 0; i < n; i++) {
    uint8_t code = uint8_t(token[i]);
    // Codes below "0" wrap to large digits; ":" to "@" count as 10 to 16.
    uint8_t digit = code < 65 ? uint8_t(code - 48) : uint8_t(code - 55);
    if (digit >= radix) number_error();
    if (wide <= DIVISOR_ONE_RATE) wide = wide * radix + digit;
    if (value >= limit) too_large = 1;
    uint16_t next = uint16_t(value * radix + digit);
    if (next < value) too_large = 1;
    value = next;
  }
  if (too_large) {
    if (wide != DIVISOR_ONE_RATE) number_error();
    return DIVISOR_ONE_RATE;
  }
  return value;
}
