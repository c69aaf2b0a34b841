/*
 * Keeps the memory as a sparse map of 256-byte pages, so a read never allocates and a write makes
 * a new page only for a nonzero byte. Every address is masked to 24 bits first: 0x1000000 is byte
 * 0 again.
 */
#include "target_memory.h"

namespace board {

bool TargetMemory::is_ram(uint32_t address) const {
  address &= ADDRESS_MASK;
  for (const AddressRange& range : no_ram_)
    if (range.holds(address)) return false;
  return true;
}

uint8_t TargetMemory::read(uint32_t address) const {
  address &= ADDRESS_MASK;
  auto page = pages_.find(address & ~(PAGE_SIZE - 1));
  return page == pages_.end() ? 0 : page->second[address % PAGE_SIZE];
}

void TargetMemory::write(uint32_t address, uint8_t value) {
  address &= ADDRESS_MASK;
  auto page = pages_.find(address & ~(PAGE_SIZE - 1));
  if (page == pages_.end()) {
    if (value == 0) return;  // unwritten memory reads as 0 already
    page = pages_.emplace(address & ~(PAGE_SIZE - 1), Page{}).first;
  }
  page->second[address % PAGE_SIZE] = value;
}

uint16_t TargetMemory::range_checksum(uint32_t start, uint32_t length) const {
  uint16_t sum = 0;
  for (uint32_t i = 0; i < length; i++) {
    uint32_t address = (start + i) & ADDRESS_MASK;
    uint16_t value = read(address);
    // With 0x34 at address 0x100 and 0x12 at 0x101 the terms are 0x34 and 0x1200, 0x1234 together.
    sum = uint16_t(sum + ((address & 1) ? uint16_t(value << 8) : value));
  }
  return sum;
}

}  // namespace board
