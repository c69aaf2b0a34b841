// How a simulated board is set up: its identification byte, where its
// memory is kept, and the faults it injects for tests.
#ifndef TARVIK_BOARD_BOARD_CONFIG_H
#define TARVIK_BOARD_BOARD_CONFIG_H

#include <cstdint>
#include <string>
#include <vector>

#include "target_memory.h"

namespace board {

struct BoardConfig {
  // The answer of the bootstrap loader to the wake-up byte 0x00; -1: silent.
  int id_byte = 0x55;
  // Target memory and the simulated flash are kept here between runs (""
  // keeps them in memory only).
  std::string state_file;
  // The flash utilities go on sending when the host sends XOFF.
  bool ignore_xoff = false;

  // The nak_at-th write_block after a reset is refused (0: none) with a NAK
  // of refusal code nak_code whose length byte is nak_length (-1: what the
  // code needs, 5 for code 3 with its address, else 1). Lengths 0 and 255
  // are sent as given: 0x15, the length, the code, length - 1 body bytes
  // (none for 0), the checksum.
  unsigned nak_at = 0;
  uint8_t nak_code = 3;
  int nak_length = -1;

  // Addresses that hold no RAM: write_block there is refused with code 3.
  std::vector<AddressRange> no_ram;

  // After this many bytes received (or sent) since the last reset the board
  // says nothing more until the next reset; -1: never.
  long long silent_after_received = -1;
  long long silent_after_sent = -1;

  // The flash utilities' greeting arrives garbled (every third character
  // with bit 7 set), as from a line at the wrong speed.
  bool corrupt_greeting = false;

  // Every answer goes out this long after the byte it answers has arrived
  // (a slow board, a busy monitor); 0: at once.
  uint64_t reply_delay_ns = 0;
};

}  // namespace board

#endif
