// What the receive side's files share beyond receive.h: the ring's fill
// count, the pause of a full ring and the vector kept while installed.
#ifndef TARVIK_SERIAL_RX_STATE_H
#define TARVIK_SERIAL_RX_STATE_H

#include <stdint.h>

#include "platform/platform.h"
#include "serial/receive.h"

constexpr uint16_t RX_INDEX_MASK = RX_RING_SIZE - 1;
constexpr uint16_t XOFF_THRESHOLD = 0xF00;  // XOFF once more are held
constexpr uint16_t XON_THRESHOLD = 0x80;    // XON once fewer are held
constexpr uint8_t IER_RECEIVE = 0x01;       // received-data interrupt only
constexpr uint8_t IER_NONE = 0x00;

// 1 while the ring is full and the UART's receive interrupt is switched off,
// so that further bytes wait in the UART instead of overwriting unread
// ones. Set by the interrupt; cleared by the main line when it makes room.
extern uint8_t rx_paused;

// The handler that owned the UART's vector before serial_install.
extern InterruptHandler rx_saved_vector;

// Bytes held in the ring.
inline uint16_t rx_held() { return uint16_t(rx_ring.write_count - rx_ring.read_count); }

// Lets the interrupt collect again once the ring has room. Called by the
// main line with interrupts disabled.
void rx_resume();

#endif
