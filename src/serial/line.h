// Port access and line settings: the choice of the UART, the baud table and
// its register writes, the raw UART operations and serial_put.
#ifndef TARVIK_SERIAL_LINE_H
#define TARVIK_SERIAL_LINE_H

#include <stdint.h>

// Line settings, filled by the option parser.
extern uint8_t com_port;    // 1..4, 1 at load
extern uint8_t com_given;   // a COM option was seen
extern uint16_t uart_base;  // 0x3F8 at load
extern uint32_t baud_rate;  // 9600 at load
extern uint8_t baud_given;  // the baud-rate option was seen

// Line error codes.
constexpr uint8_t LINE_OK = 0;
constexpr uint8_t LINE_BAD_BAUD = 212;
constexpr uint8_t LINE_NO_BAUDS = 213;
constexpr uint8_t LINE_BAD_PORT = 219;

// UART register offsets from uart_base.
constexpr uint16_t UART_DATA = 0;  // RBR / THR, divisor low with DLAB
constexpr uint16_t UART_IER = 1;   // divisor high with DLAB
constexpr uint16_t UART_IIR = 2;
constexpr uint16_t UART_LCR = 3;
constexpr uint16_t UART_MCR = 4;
constexpr uint16_t UART_LSR = 5;

// One entry of the baud table: the rate and its programming record (a count
// byte, then that many writes of a value to uart_base + offset).
struct UartWriteStep {
  uint8_t value;
  uint16_t offset;
};
struct BaudEntry {
  uint32_t rate;  // 0 ends the table
  uint8_t count;
  UartWriteStep writes[4];
};

const BaudEntry* baud_table();     // in table order, ended by rate 0
uint16_t default_baud_rate();      // 9600
// The one rate above 16 bits: divisor 1 of the 8250's 1.8432 MHz clock.
constexpr uint32_t DIVISOR_ONE_RATE = 115200;
const char* line_report_text();    // "USING COM1:" with the digit of com_port

uint8_t select_port();
uint8_t serial_open(uint32_t baud);

// Raw UART operations; none of them waits.
uint8_t uart_data_ready();  // 0xFF when LSR bit 0 is set
uint8_t uart_read();
uint8_t uart_tx_empty();    // 0xFF when LSR bit 5 is set
void uart_write(uint8_t byte);

// Waits for the transmitter, then sends the byte.
void serial_put(uint8_t byte);

// Restores the load-time values (for fuzzers and tests).
void line_load_defaults();

#endif
