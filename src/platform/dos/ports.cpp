// Port I/O, the interrupt flag, the BIOS COM table and the tick count: one
// instruction or one BIOS call each.
#include <stdint.h>

#include "platform/dos/real_mode.h"
#include "platform/platform.h"

// The "memory" clobbers keep the compiler from moving the program's reads
// and writes of rx_ring across these: they are the fences of the receive
// ring's critical sections and of the UART's registers.
uint8_t port_in(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

void port_out(uint16_t port, uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory"); }

void disable_interrupts() { asm volatile("cli" : : : "memory"); }

void enable_interrupts() { asm volatile("sti" : : : "memory"); }

// The program simply runs on.
void note_work() {}

namespace {

constexpr uint16_t BIOS_DATA_SEGMENT = 0x40;

}  // namespace

uint16_t bios_com_base(uint8_t index) {
  if (index > 3) return 0;
  return dos::far_read16(BIOS_DATA_SEGMENT, uint16_t(index * 2));
}

// INT 1Ah function 00h: CX:DX.
uint32_t bios_ticks() {
  dos::Registers r;
  r.ax = 0x0000;
  dos::interrupt_call<0x1A>(r);
  return (uint32_t(r.cx) << 16) | r.dx;
}
