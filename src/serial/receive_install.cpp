// Hooking the receive interrupt into the vector table and the interrupt
// controller, and giving it back.
#include <stdint.h>

#include "platform/platform.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "serial/rx_state.h"

namespace {

constexpr uint16_t PIC_MASK = 0x21;
constexpr uint8_t LCR_8N1 = 0x03;
constexpr uint8_t MCR_DTR_RTS_OUT2 = 0x0B;  // OUT2 lets the interrupt through
constexpr uint8_t MCR_DTR_RTS = 0x03;

// Which interrupt each COM line raises.
struct IrqWiring {
  uint8_t com;  // 0 ends the table
  uint8_t vector;
  uint8_t mask_bit;
};
constexpr IrqWiring IRQ_WIRING[] = {
    {1, 0x0C, 0x10},  // IRQ4
    {2, 0x0B, 0x08},  // IRQ3
    {0, 0, 0},
};

const IrqWiring* wiring_of(uint8_t com) {
  for (const IrqWiring* entry = IRQ_WIRING; entry->com != 0; entry++) {
    if (entry->com == com) return entry;
  }
  return 0;
}

void uart_out(uint16_t offset, uint8_t value) { port_out(uint16_t(uart_base + offset), value); }

}  // namespace

void serial_install() {
  const IrqWiring* wiring = wiring_of(com_port);
  if (wiring == 0) return;  // select_port lets no other line through
  disable_interrupts();
  rx_saved_vector = get_vector(wiring->vector);
  set_vector(wiring->vector, rx_isr);
  port_out(PIC_MASK, uint8_t(port_in(PIC_MASK) & ~wiring->mask_bit));
  rx_paused = 0;
  uart_out(UART_LCR, LCR_8N1);
  uart_out(UART_MCR, MCR_DTR_RTS_OUT2);
  uart_out(UART_IER, IER_RECEIVE);
  uart_out(UART_LCR, LCR_8N1);
  enable_interrupts();
}

void serial_remove() {
  const IrqWiring* wiring = wiring_of(com_port);
  if (wiring == 0) return;
  disable_interrupts();
  uart_out(UART_LCR, LCR_8N1);
  uart_out(UART_MCR, MCR_DTR_RTS);
  uart_out(UART_IER, IER_NONE);
  uart_out(UART_LCR, LCR_8N1);
  port_out(PIC_MASK, uint8_t(port_in(PIC_MASK) | wiring->mask_bit));
  set_vector(wiring->vector, rx_saved_vector);
  rx_paused = 0;
  enable_interrupts();
}
