// The entry: the start-up order, the banner and the opening of the line.
#include <stdint.h>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/screen.h"
#include "loader/boot.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "startup/options.h"
#include "startup/startup.h"
#include "terminal/script.h"
#include "terminal/terminal.h"

// Scrolls the old screen contents away on the console.
constexpr char BLANK_SCREEN[] = "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";
static_assert(sizeof BLANK_SCREEN - 1 == 24, "one newline for each screen row but the last");

void show_banner() {
  con_printf("\n");
  dos_write_stdout(BLANK_SCREEN, sizeof BLANK_SCREEN - 1);
  cursor_to(0, 0);
  clear_to_eol();
  con_printf("                           TARVIK-CONSOLE V1.44\n");
  con_printf("                        (C) TARVIK DEVELOPERS 2026\n\n");
}

uint8_t line_set_up = 0;

void setup_line() {
  parse_options();
  line_set_up = 1;  // from here on the run is a session, whose end has a verdict
  uint8_t code = select_port();
  if (code != LINE_OK) report_line_error(code);
  if (!baud_given) baud_rate = default_baud_rate();
  code = serial_open(baud_rate);
  if (code != LINE_OK) report_line_error(code);
  con_printf("%s", line_report_text());
  con_printf(" AT %u BAUD", unsigned(baud_rate));
  con_printf("\n\n");
  // Without the port option the chosen port is not checked against the BIOS
  // table; one that has no UART there (its device could not be opened) can
  // carry nothing, so the run cannot do its job however it ends.
  if (uart_base == 0 || bios_com_base(uint8_t(com_port - 1)) != uart_base) {
    run_failed(EXIT_CONFIG);
    run_hopeless = 1;
  }
}

void program_entry(int argc, char** argv) {
  store_arguments(argc, argv);
  screen_init();
  show_banner();
  setup_line();
  serial_install();
  break_install();
  boot_target();  // a failed boot still leads into the terminal
  script_clear_line();
  terminal_loop();
}
