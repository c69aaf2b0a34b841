/*
 * Translates between bit rates and termios speed constants by scanning one table, whose closing
 * entry with rate 0 stops both scans.
 */
#include "platform/posix/serial_speed.h"

namespace posix {
namespace {

constexpr LineSpeed SPEEDS[] = {
    {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
    {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
    {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
    {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    {B0, 0},
};

// Larger minus smaller, as an unsigned difference below zero would wrap.
uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

LineSpeed host_line_speed(uint32_t bits_per_second) {
  const LineSpeed* best = &SPEEDS[0];
  // Only a strictly nearer speed replaces best, so a tie keeps the slower one: 175 gives 150, not
  // 200. A rate of 0 gives 50.
  for (const LineSpeed* s = SPEEDS; s->bits != 0; ++s)
    if (distance(s->bits, bits_per_second) < distance(best->bits, bits_per_second)) best = s;
  return *best;
}

uint32_t line_speed_bits(speed_t code) {
  for (const LineSpeed* s = SPEEDS; s->bits != 0; ++s)
    if (s->code == code) return s->bits;
  return 0;
}

}  // namespace posix
