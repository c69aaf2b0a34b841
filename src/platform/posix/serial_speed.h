// Bit rates of the modelled UART as host line speeds.
#ifndef TARVIK_PLATFORM_POSIX_SERIAL_SPEED_H
#define TARVIK_PLATFORM_POSIX_SERIAL_SPEED_H

#include <termios.h>

#include <cstdint>

namespace posix {

struct LineSpeed {
  speed_t code;       // the termios constant (B9600, ...)
  uint32_t bits;      // the rate it stands for
};

// The host speed nearest to bits_per_second (the divisor of a PC UART gives
// 115200 / divisor, so 110 baud arrives as 110.03 and rounds to B110). Never
// B0, which would hang the line up.
LineSpeed host_line_speed(uint32_t bits_per_second);

// The rate a termios speed constant stands for; 0 for one not known.
uint32_t line_speed_bits(speed_t code);

}  // namespace posix

#endif
