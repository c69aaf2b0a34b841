// The line settings, the choice of the UART and the opening of the line at
// one of the table's rates.
#include <stdint.h>
#include <string.h>

#include "platform/platform.h"
#include "serial/line.h"

uint8_t com_port = 1;
uint8_t com_given = 0;
uint16_t uart_base = 0x3F8;
uint32_t baud_rate = 9600;
uint8_t baud_given = 0;

namespace {

constexpr uint8_t BAUD_LIST_SIZE = 32;
constexpr uint8_t LCR_DIVISOR_ACCESS = 0x83;
constexpr uint8_t HIGHEST_COM_PORT = 4;
// Only COM1 (IRQ4) and COM2 (IRQ3) have a receive interrupt.
constexpr uint8_t HIGHEST_INTERRUPT_PORT = 2;

constexpr char LINE_REPORT_LOAD[] = "USING COM1:";
constexpr uint8_t LINE_REPORT_DIGIT = 9;  // where the "1" stands

char line_report[] = "USING COM1:";
static_assert(sizeof line_report == sizeof LINE_REPORT_LOAD, "the report and its load value match");

// The rates serial_open accepts, copied from the baud table by select_port.
uint32_t baud_list[BAUD_LIST_SIZE];
uint8_t baud_list_count = 0;

// The table entry for a rate in the baud list (the list is the table's
// rates in order, so the positions match); 0 when the rate is not there.
const BaudEntry* find_listed_rate(uint32_t baud) {
  for (uint8_t i = 0; i < baud_list_count; i++) {
    if (baud_list[i] == baud) return &baud_table()[i];
  }
  return 0;
}

}  // namespace

const char* line_report_text() { return line_report; }

uint8_t select_port() {
  line_report[LINE_REPORT_DIGIT] = char('0' + com_port);
  if (com_given) {
    if (com_port < 1 || com_port > HIGHEST_COM_PORT) return LINE_BAD_PORT;
    uart_base = bios_com_base(uint8_t(com_port - 1));
    if (uart_base == 0) return LINE_BAD_PORT;
  }
  if (com_port > HIGHEST_INTERRUPT_PORT) return LINE_BAD_PORT;

  baud_list_count = 0;
  for (const BaudEntry* entry = baud_table(); entry->rate != 0; entry++) {
    if (baud_list_count == BAUD_LIST_SIZE) break;
    baud_list[baud_list_count++] = entry->rate;
  }
  return LINE_OK;
}

uint8_t serial_open(uint32_t baud) {
  port_out(uint16_t(uart_base + UART_LCR), LCR_DIVISOR_ACCESS);
  if (baud_list_count == 0) return LINE_NO_BAUDS;
  const BaudEntry* entry = find_listed_rate(baud);
  if (entry == 0) return LINE_BAD_BAUD;

  for (uint8_t i = 0; i < entry->count; i++) {
    port_out(uint16_t(uart_base + entry->writes[i].offset), entry->writes[i].value);
  }
  // Whatever waited in the receiver came before the line was ours.
  while (uart_data_ready()) uart_read();
  return LINE_OK;
}

void line_load_defaults() {
  com_port = 1;
  com_given = 0;
  uart_base = 0x3F8;
  baud_rate = 9600;
  baud_given = 0;
  memcpy(line_report, LINE_REPORT_LOAD, sizeof line_report);
  baud_list_count = 0;
}
