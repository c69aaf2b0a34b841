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

// The count the BIOS keeps at 0040:006C, read in one instruction (the timer
// interrupt cannot split it). INT 1Ah function 00h would give the same
// count but also take the midnight flag that DOS needs to move its date
// on: a program running across midnight would leave DOS a day behind.
uint32_t bios_ticks() {
  uint32_t ticks;
  asm volatile("movw %w1, %%fs\n\tmovl %%fs:0x6C, %0" : "=r"(ticks) : "r"(BIOS_DATA_SEGMENT) : "memory");
  return ticks;
}
