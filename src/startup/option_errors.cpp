// The answers to a command line that cannot be used: the usage text and the
// two errors of opening the line.
#include <stdint.h>

#include "console/output.h"
#include "serial/line.h"
#include "startup/options.h"

// The usage text that follows the syntax error's line, in the parts that
// are printed one after the other; the host's help shows the same text.
constexpr const char* USAGE_TEXT[] = {
    "++++ USAGE: TARVIK [ Controls ] <cr> \n\n"
    "  Controls:\n  ---------\n",
    "  1      specifies Serial Interface COM1:\n"
    "  2      specifies Serial Interface COM2:\n"
    "  3      specifies Serial Interface COM3:\n"
    "  4      specifies Serial Interface COM4:\n",
    "  BaudRate (bps)    transfer speed in bits per second\n",
    "  SCRIPT (Name)     scriptfile name to be executed\n",
    "\nExample:   >TARVIK BAUDRATE (2400) 2\n",
    0,
};

const char* usage_text(uint8_t part) {
  for (uint8_t i = 0; USAGE_TEXT[i] != 0; i++) {
    if (i == part) return USAGE_TEXT[i];
  }
  return 0;
}

void usage_error() {
  con_printf("++++ ERROR: ILLEGAL SYNTAX\n");
  for (uint8_t i = 0; USAGE_TEXT[i] != 0; i++) con_printf("%s", USAGE_TEXT[i]);
  dos_exit(EXIT_USAGE);
}

void list_baud_rates() {
  con_printf("    USE ONE OF THE FOLLOWING VALUES:\n\n     ");
  uint8_t in_line = 0;
  for (const BaudEntry* entry = baud_table(); entry->rate != 0; entry++) {
    con_printf("%6u", unsigned(entry->rate));
    if (entry->rate == default_baud_rate()) {
      con_printf(" (DEFAULT)   ");
    } else {
      con_printf("             ");
    }
    in_line++;
    if (in_line == 3) {
      con_printf("\n     ");
      in_line = 0;
    }
  }
  con_printf("\n     ");
}

// A rate not in the table is the user's option value; anything else is the
// line itself.
void report_line_error(uint8_t code) {
  if (code == LINE_BAD_BAUD) {
    con_printf("++++ ERROR: INVALID BAUDRATE\n");
    list_baud_rates();
    dos_exit(EXIT_USAGE);
  }
  con_printf("++++ ERROR: ILLEGAL OR UNINSTALLED COM LINE\n");
  dos_exit(EXIT_LINE);
}
