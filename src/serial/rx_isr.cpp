// The UART's receive interrupt: every received byte goes into rx_ring, and
// XOFF goes out when the ring is nearly full.
#include <stdint.h>

#include "platform/platform.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "serial/rx_state.h"

namespace {

constexpr uint8_t IIR_RECEIVE_PENDING = 0x04;
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint8_t PIC_END_OF_INTERRUPT = 0x20;

}  // namespace

void rx_isr() {
  // Timer and keyboard are served while this one runs.
  enable_interrupts();
  if (port_in(uint16_t(uart_base + UART_IIR)) & IIR_RECEIVE_PENDING) rx_collect();
  port_out(PIC_COMMAND, PIC_END_OF_INTERRUPT);
}

void rx_collect() {
  while (uart_data_ready()) {
    uint16_t held = rx_held();
    if (held >= RX_RING_SIZE) {
      // A target that ignores XOFF must not overwrite unread bytes: leave
      // the rest in the UART and stop its interrupt until there is room.
      port_out(uint16_t(uart_base + UART_IER), IER_NONE);
      rx_paused = 1;
      return;
    }
    uint8_t byte = uart_read();
    if (held > XOFF_THRESHOLD && !xoff_sent) {
      while (!uart_tx_empty()) {
      }
      uart_write(XOFF);
      xoff_sent = 1;
    }
    rx_ring.data[rx_ring.write_count & RX_INDEX_MASK] = byte;
    rx_ring.write_count++;
  }
}
