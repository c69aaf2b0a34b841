// The answers to a command line that cannot be used: the usage text and the
// two errors of opening the line.
#include <stdint.h>

#include "console/output.h"
#include "serial/line.h"
#include "startup/options.h"

void usage_error() {
  con_printf(
      "++++ ERROR: ILLEGAL SYNTAX\n++++ USAGE: TARVIK [ Controls ] <cr> \n\n"
      "  Controls:\n  ---------\n");
  con_printf(
      "  1      specifies Serial Interface COM1:\n"
      "  2      specifies Serial Interface COM2:\n"
      "  3      specifies Serial Interface COM3:\n"
      "  4      specifies Serial Interface COM4:\n");
  con_printf("  BaudRate (bps)    transfer speed in bits per second\n");
  con_printf("  SCRIPT (Name)     scriptfile name to be executed\n");
  con_printf("\nExample:   >TARVIK BAUDRATE (2400) 2\n");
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
