// The target's memory as the monitor sees it: a 24-bit address space of
// RAM, except the ranges configured as holding none. Bytes never written
// read as 0.
#ifndef TARVIK_BOARD_TARGET_MEMORY_H
#define TARVIK_BOARD_TARGET_MEMORY_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace board {

constexpr uint32_t ADDRESS_MASK = 0xFFFFFF;

struct AddressRange {
  uint32_t first;
  uint32_t last;  // inclusive
  bool holds(uint32_t address) const { return address >= first && address <= last; }
};

class TargetMemory {
 public:
  static constexpr uint32_t PAGE_SIZE = 256;
  using Page = std::array<uint8_t, PAGE_SIZE>;

  void set_no_ram(const std::vector<AddressRange>& ranges) { no_ram_ = ranges; }
  bool is_ram(uint32_t address) const;

  uint8_t read(uint32_t address) const;
  void write(uint32_t address, uint8_t value);
  void clear() { pages_.clear(); }

  // The range_checksum rule: the sum, modulo 65536, of the memory taken as
  // 16-bit little-endian words, so a byte at an even address counts as
  // itself and one at an odd address 256 times. Addresses wrap at 24 bits.
  uint16_t range_checksum(uint32_t start, uint32_t length) const;

  // The pages ever written, keyed by their first address (for the state file).
  const std::map<uint32_t, Page>& pages() const { return pages_; }
  void put_page(uint32_t first, const Page& page) { pages_[first & ADDRESS_MASK & ~(PAGE_SIZE - 1)] = page; }

 private:
  std::vector<AddressRange> no_ram_;
  std::map<uint32_t, Page> pages_;
};

}  // namespace board

#endif
