// The receive side's state and its load-time values.
#include <stdint.h>
#include <string.h>

#include "serial/receive.h"
#include "serial/rx_state.h"

// Plain storage shared by the receive interrupt and the main line; the reset writes memory only
// and leaves the UART and the interrupt vector alone.
RxRing rx_ring;
uint8_t xoff_sent = 0;
uint8_t receive_held = 0;
uint8_t rx_timeout = 0;
uint16_t last_rx_tick = 0;
uint8_t rx_paused = 0;
InterruptHandler rx_saved_vector = 0;

void receive_load_defaults() {
  memset(&rx_ring, 0, sizeof rx_ring);
  xoff_sent = 0;
  receive_held = 0;
  rx_timeout = 0;
  last_rx_tick = 0;
  rx_paused = 0;
  rx_saved_vector = 0;
}
