// Interrupt vectors through DOS (INT 21h functions 35h and 25h).
//
// A DOS vector is a far address, segment and offset. The program keeps the
// vector it found as an InterruptHandler and gives it back later, and it
// installs its own handlers, near functions of its segment. So a vector of
// the program is one of the entries of start.s, which switches to the
// program's segment and stack and calls the handler of its slot; and a
// vector found that is not the program's comes back as a token (a function
// that is never called) standing for the far address kept in its slot,
// which set_vector writes back exactly as found.
#include <stdint.h>

#include "platform/dos/real_mode.h"
#include "platform/platform.h"

extern "C" {
// The entries of start.s, one per slot, and the handlers they call.
void vector_entry_0();
void vector_entry_1();
void vector_entry_2();
void vector_entry_3();
InterruptHandler vector_handlers[4];
}

namespace {

constexpr uint8_t SLOT_COUNT = 4;

// The tokens of the vectors found. Calling one does nothing that matters;
// their bodies differ so that no tool folds them into one function.
volatile uint8_t token_called;
void found_vector_0() { token_called = 0; }
void found_vector_1() { token_called = 1; }
void found_vector_2() { token_called = 2; }
void found_vector_3() { token_called = 3; }

constexpr InterruptHandler ENTRIES[SLOT_COUNT] = {vector_entry_0, vector_entry_1, vector_entry_2,
                                                  vector_entry_3};
constexpr InterruptHandler TOKENS[SLOT_COUNT] = {found_vector_0, found_vector_1, found_vector_2,
                                                 found_vector_3};

// One vector the program has looked at or hooked.
struct Slot {
  uint8_t used;
  uint8_t number;
  uint8_t hooked;            // the vector points at this slot's entry
  uint16_t found_offset;     // what it held before the program hooked it
  uint16_t found_segment;
};
Slot slots[SLOT_COUNT];

struct FarAddress {
  uint16_t offset;
  uint16_t segment;
};

FarAddress read_vector(uint8_t number) {
  uint16_t offset;
  uint16_t segment;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
               : "=b"(offset), "=r"(segment)
               : "a"(uint16_t(0x3500 | number))
               : "memory");
  return FarAddress{offset, segment};
}

void write_vector(uint8_t number, FarAddress address) {
  asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(uint16_t(0x2500 | number)), "d"(address.offset), "r"(address.segment)
               : "memory");
}

Slot* slot_for(uint8_t number) {
  for (Slot& slot : slots) {
    if (slot.used && slot.number == number) return &slot;
  }
  for (Slot& slot : slots) {
    if (!slot.used) {
      slot.used = 1;
      slot.number = number;
      slot.hooked = 0;
      return &slot;
    }
  }
  return 0;
}

uint8_t index_of(const Slot* slot) { return uint8_t(slot - slots); }

}  // namespace

InterruptHandler get_vector(uint8_t number) {
  FarAddress address = read_vector(number);
  if (address.segment == dos::program_segment()) {
    for (uint8_t i = 0; i < SLOT_COUNT; i++) {
      if (address.offset == dos::offset_of(reinterpret_cast<const void*>(ENTRIES[i]))) return vector_handlers[i];
    }
  }
  Slot* slot = slot_for(number);
  if (slot == 0) return 0;
  if (!slot->hooked) {
    slot->found_offset = address.offset;
    slot->found_segment = address.segment;
  }
  return TOKENS[index_of(slot)];
}

void set_vector(uint8_t number, InterruptHandler handler) {
  for (uint8_t i = 0; i < SLOT_COUNT; i++) {
    if (handler == TOKENS[i]) {
      write_vector(number, FarAddress{slots[i].found_offset, slots[i].found_segment});
      Slot* slot = slot_for(number);
      if (slot != 0) slot->hooked = 0;
      return;
    }
  }
  Slot* slot = slot_for(number);
  if (slot == 0) return;  // more vectors than the program ever holds
  if (handler == 0) {     // no handler: what was there before the program's
    if (slot->hooked) write_vector(number, FarAddress{slot->found_offset, slot->found_segment});
    slot->hooked = 0;
    return;
  }
  uint8_t index = index_of(slot);
  if (!slot->hooked) {
    FarAddress found = read_vector(number);
    slot->found_offset = found.offset;
    slot->found_segment = found.segment;
  }
  vector_handlers[index] = handler;  // one 32-bit store: no entry sees half of it
  write_vector(number, FarAddress{dos::offset_of(reinterpret_cast<const void*>(ENTRIES[index])),
                                  dos::program_segment()});
  slot->hooked = 1;
}

namespace dos {

// DOS's critical-error handler (INT 24h) would ask "Abort, Retry, Fail?"
// over the program's screen, for a drive without a disk say, and Abort
// would end the program behind its back, its receive interrupt still
// hooked. The program's own handler answers Fail: the DOS call fails and
// the program reports it as any failed open. DOS puts the vector back from
// the PSP when the program ends.
extern "C" void critical_error_entry();

void critical_error_install() {
  write_vector(0x24, FarAddress{offset_of(reinterpret_cast<const void*>(critical_error_entry)), program_segment()});
}

// A vector left pointing into the program would send the next interrupt
// into memory that DOS hands to the next program.
void vectors_put_back() {
  for (Slot& slot : slots) {
    if (slot.used && slot.hooked) {
      write_vector(slot.number, FarAddress{slot.found_offset, slot.found_segment});
      slot.hooked = 0;
    }
  }
}

}  // namespace dos
