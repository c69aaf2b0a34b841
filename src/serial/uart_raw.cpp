// The raw byte operations on the UART, and sending one byte.
#include <stdint.h>

#include "platform/platform.h"
#include "serial/line.h"

namespace {

constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_TX_EMPTY = 0x20;

uint8_t line_status() { return port_in(uint16_t(uart_base + UART_LSR)); }

}  // namespace

uint8_t uart_data_ready() { return (line_status() & LSR_DATA_READY) ? 0xFF : 0; }

uint8_t uart_read() { return port_in(uint16_t(uart_base + UART_DATA)); }

uint8_t uart_tx_empty() { return (line_status() & LSR_TX_EMPTY) ? 0xFF : 0; }

void uart_write(uint8_t byte) { port_out(uint16_t(uart_base + UART_DATA), byte); }

// The receive interrupt may send XOFF at any moment; the test for a free
// transmitter and the write are made one step with interrupts off, so the
// two bytes never meet in the holding register.
[[gnu::hot]] void serial_put(uint8_t byte) {
  for (;;) {
    disable_interrupts();
    if (uart_tx_empty()) {
      uart_write(byte);
      enable_interrupts();
      return;
    }
    enable_interrupts();
  }
}
