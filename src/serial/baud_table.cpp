// The supported baud rates and the register writes that program each one.
#include "serial/line.h"

#include <stdint.h>

namespace {

constexpr uint8_t LCR_DIVISOR_ACCESS = 0x83;  // divisor latch on, 8N1
constexpr uint8_t LCR_8N1 = 0x03;             // divisor latch off, 8N1

// The four writes that load a divisor into the latch.
constexpr BaudEntry divisor_entry(uint32_t rate, uint16_t divisor) {
  return BaudEntry{rate,
                   4,
                   {{LCR_DIVISOR_ACCESS, UART_LCR},
                    {uint8_t(divisor & 0xFF), UART_DATA},
                    {uint8_t(divisor >> 8), UART_IER},
                    {LCR_8N1, UART_LCR}}};
}

// The UART clock is 115200 divided by the divisor; only the rates it makes
// exactly are offered.
constexpr BaudEntry BAUD_TABLE[] = {
    divisor_entry(300, 384),  divisor_entry(600, 192),   divisor_entry(1200, 96),
    divisor_entry(2400, 48),  divisor_entry(4800, 24),   divisor_entry(9600, 12),
    divisor_entry(19200, 6),  divisor_entry(38400, 3),   divisor_entry(57600, 2),
    divisor_entry(DIVISOR_ONE_RATE, 1),
    BaudEntry{0, 0, {}},
};

constexpr uint16_t DEFAULT_BAUD_RATE = 9600;

}  // namespace

const BaudEntry* baud_table() { return BAUD_TABLE; }

uint16_t default_baud_rate() { return DEFAULT_BAUD_RATE; }
