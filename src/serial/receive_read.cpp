// The main line's side of rx_ring: taking bytes, XON once the ring has
// drained, and the receive time-out.
#include <stdint.h>

#include "platform/platform.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "serial/rx_state.h"

namespace {

constexpr uint16_t RX_TIMEOUT_TICKS = 10;

uint8_t ring_empty() { return rx_ring.write_count == rx_ring.read_count; }

}  // namespace

// The interrupt stopped on a full ring comes back once the ring has room
// for a good batch again, not for every byte taken: each return costs an
// interrupt, and one per byte held back the main line under a flood.
void rx_resume() {
  if (rx_paused && rx_held() <= XOFF_THRESHOLD) {
    rx_paused = 0;
    port_out(uint16_t(uart_base + UART_IER), IER_RECEIVE);
  }
}

[[gnu::hot]] uint8_t serial_get() {
  if (rx_timeout) return 0;
  last_rx_tick = tick_count();

  disable_interrupts();
  if (xoff_sent && !receive_held && rx_held() < XON_THRESHOLD) {
    enable_interrupts();
    serial_put(XON);
    disable_interrupts();
    xoff_sent = 0;
  }
  enable_interrupts();

  disable_interrupts();
  if (ring_empty()) {
    // Read inside the critical section, so the interrupt cannot take the
    // same byte into the ring as well.
    uint8_t current = uart_read();
    enable_interrupts();
    return current;
  }
  uint8_t byte = rx_ring.data[rx_ring.read_count & RX_INDEX_MASK];
  rx_ring.read_count++;
  rx_resume();
  enable_interrupts();
  note_work();
  return byte;
}

uint8_t serial_wait() {
  // The 16-bit interval since the last byte is compared, so the time-out
  // strikes after 10 ticks wherever the count stands: comparing the sum
  // last + 10 with the count would strike at once when the sum wraps, and
  // never when it is exactly 65535.
  if (uint16_t(tick_count() - last_rx_tick) > RX_TIMEOUT_TICKS) rx_timeout = 1;
  disable_interrupts();
  uint8_t result = (!ring_empty() || rx_timeout) ? 1 : uart_data_ready();
  enable_interrupts();
  return result;
}

uint8_t serial_ready() {
  disable_interrupts();
  uint8_t result = !ring_empty() ? 1 : uart_data_ready();
  enable_interrupts();
  return result;
}

void serial_flush() {
  last_rx_tick = tick_count();
  rx_timeout = 0;
  disable_interrupts();
  rx_ring.read_count = rx_ring.write_count;
  rx_resume();
  enable_interrupts();
}

void serial_clear_timeout() {
  last_rx_tick = tick_count();
  rx_timeout = 0;
}

[[gnu::hot]] uint8_t serial_pump() {
  disable_interrupts();
  uint8_t result = ring_empty() ? 0 : 1;
  enable_interrupts();
  return result;
}
