// The receive interrupt, rx_ring and XON/XOFF flow control, and the receive
// time-out.
#ifndef TARVIK_SERIAL_RECEIVE_H
#define TARVIK_SERIAL_RECEIVE_H

#include <stdint.h>

constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;
constexpr uint16_t RX_RING_SIZE = 4096;

struct RxRing {
  uint8_t data[RX_RING_SIZE];
  uint16_t write_count;  // bytes ever stored, wraps at 65536
  uint16_t read_count;   // bytes ever taken, wraps at 65536
};
extern RxRing rx_ring;
extern uint8_t xoff_sent;
extern uint8_t receive_held;  // owned by the terminal loop; read here
extern uint8_t rx_timeout;
extern uint16_t last_rx_tick;

// The low 16 bits of the BIOS tick count.
uint16_t tick_count();

void serial_install();
void serial_remove();
uint8_t serial_get();
uint8_t serial_ready();
uint8_t serial_wait();
void serial_flush();
// Clears rx_timeout and restarts the time-out from now, keeping every byte
// held (a finished boot hands the line to the terminal this way).
void serial_clear_timeout();
uint8_t serial_pump();
void rx_isr();
void rx_collect();

// Restores the load-time values (for fuzzers and tests).
void receive_load_defaults();

#endif
