// The BIOS keyboard, INT 16h functions 00h, 01h and 02h.
#include <stdint.h>

#include "platform/dos/real_mode.h"
#include "platform/platform.h"

namespace {

// Ctrl-Break puts the all-zero keystroke in the buffer.
constexpr uint16_t CTRL_BREAK_READ = 0xFFFF;

uint16_t as_read(uint16_t keystroke) { return keystroke == 0 ? CTRL_BREAK_READ : keystroke; }

}  // namespace

uint16_t bios_key_read() {
  dos::Registers r;
  r.ax = 0x0000;
  dos::interrupt_call<0x16>(r);
  return as_read(r.ax);
}

// Function 01h answers in the zero flag: set when no keystroke waits.
uint8_t bios_key_status(uint16_t* keystroke) {
  uint16_t ax = 0x0100;
  bool none;
  asm volatile("pushl %%ebp\n\tint $0x16\n\tpopl %%ebp" : "+a"(ax), "=@ccz"(none) : : "memory");
  if (none) return 0;
  if (keystroke != 0) *keystroke = as_read(ax);
  return 1;
}

uint8_t bios_key_shift_flags() {
  dos::Registers r;
  r.ax = 0x0200;
  dos::interrupt_call<0x16>(r);
  return uint8_t(r.ax);
}
