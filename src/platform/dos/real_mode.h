// What the DOS platform layer shares: the program's one segment, memory in
// other segments, and calls of the BIOS and DOS interrupts.
//
// The program is a "tiny" real-mode program built for a 386: code, data,
// bss and both stacks lie in one 64 KB segment, and CS = DS = ES = SS all
// hold it, so that the compiler's 32-bit pointers are offsets in it. The
// layer reaches other segments (the PSP, the environment, the BIOS data
// area) only through FS, which the compiled code never uses.
#ifndef TARVIK_PLATFORM_DOS_REAL_MODE_H
#define TARVIK_PLATFORM_DOS_REAL_MODE_H

#include <stdint.h>

namespace dos {

// The PSP's segment, kept by the start-up code.
extern "C" uint16_t psp_segment;

inline uint16_t program_segment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

inline uint8_t far_read8(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0" : "=q"(value) : "r"(segment), "r"(uint32_t(offset)) : "memory");
  return value;
}

inline uint16_t far_read16(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0" : "=r"(value) : "r"(segment), "r"(uint32_t(offset)) : "memory");
  return value;
}

// The general registers of an interrupt call, in and out.
struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
};

// INT number with the registers given; returns the carry flag (set: DOS
// failed, and AX holds its error code). BP, SI, DI, DS and ES are kept,
// all 32 bits of them: some video BIOSes lose BP, function 11h/30h
// returns a pointer in ES:BP, and a BIOS may use the 386's registers.
template <uint8_t number>
inline bool interrupt_call(Registers& r) {
  bool carry;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushl %%esi\n\t"
      "pushl %%edi\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "int %[number]\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popl %%edi\n\t"
      "popl %%esi\n\t"
      "popl %%ebp"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(carry)
      : [number] "i"(number)
      : "memory");
  return carry;
}

inline bool dos_call(Registers& r) { return interrupt_call<0x21>(r); }

// Offset of an object of the program in its segment, for DS:DX and the like.
inline uint16_t offset_of(const void* pointer) { return uint16_t(uintptr_t(pointer)); }

// The program's own critical-error handler, which makes a DOS call fail
// instead of asking the user (the start of the process).
void critical_error_install();
// The vectors the layer still holds are put back (the end of the process).
void vectors_put_back();
// Every open file is flushed and closed (the end of the process).
void files_close_all();

}  // namespace dos

#endif
