// The monitor that the BOOT stream brings up on the target. It answers the
// greeting 0x30 with 0xAA and serves the host's command packets:
//
//   packet  = command, parameters, checksum (all bytes sum to 0 mod 256)
//   ACK     = 06
//   data    = 02, L, L body bytes, checksum
//   NAK     = 15, L, refusal code, L - 1 body bytes, checksum
//   (the checksum makes the 8-bit sum of every reply byte 0)
//
//   1  write_block     01 a2 a1 a0 n d0 .. dn-1   ACK, or NAK
//   6  start_program   06 a2 a1 a0 x x x          ACK, then the program runs
//   16 range_checksum  10 a2 a1 a0 l1 l0          data 02 02 s1 s0 cs
//
// Multi-byte values are sent most significant byte first. Refusal codes:
// 1 the packet's checksum is wrong, 2 a command this monitor does not
// serve, 3 no RAM at the address in body bytes 1 to 3 (byte 0 unused).
#ifndef TARVIK_BOARD_MONITOR_H
#define TARVIK_BOARD_MONITOR_H

#include <cstdint>
#include <vector>

#include "board_config.h"
#include "byte_queue.h"
#include "target_memory.h"

namespace board {

constexpr uint8_t GREETING = 0x30;
constexpr uint8_t GREETING_ANSWER = 0xAA;

constexpr uint8_t CMD_WRITE_BLOCK = 1;
constexpr uint8_t CMD_START_PROGRAM = 6;
constexpr uint8_t CMD_RANGE_CHECKSUM = 16;
constexpr uint8_t LAST_COMMAND = 16;

constexpr uint8_t REPLY_ACK = 0x06;
constexpr uint8_t REPLY_DATA = 0x02;
constexpr uint8_t REPLY_NAK = 0x15;

constexpr uint8_t REFUSAL_BAD_CHECKSUM = 1;
constexpr uint8_t REFUSAL_UNKNOWN_COMMAND = 2;
constexpr uint8_t REFUSAL_NO_RAM = 3;

// A packet whose bytes stop coming for this long is dropped.
constexpr uint64_t PACKET_TIMEOUT_NS = 1'000'000'000;

class Monitor {
 public:
  Monitor(TargetMemory& memory, const BoardConfig& config, ByteQueue& out)
      : memory_(memory), config_(config), out_(out) {}

  // One byte from the host; replies go to the output queue.
  void take(uint8_t byte, uint64_t now_ns);
  void reset();

  // True once after start_program has been acknowledged, with the address
  // where the program is to start.
  bool take_start(uint32_t* address) {
    if (!start_requested_) return false;
    start_requested_ = false;
    *address = start_address_;
    return true;
  }
  // Set when a write_block has changed memory; the board clears it.
  bool memory_changed = false;

 private:
  void begin_packet(uint8_t command);
  size_t packet_length() const;
  void serve_packet();
  void write_block();
  void range_checksum();
  void start_program();
  void send_nak(uint8_t refusal, const std::vector<uint8_t>& body);
  void send_injected_nak(uint32_t address);
  uint32_t address() const;  // packet bytes 1 to 3

  TargetMemory& memory_;
  const BoardConfig& config_;
  ByteQueue& out_;

  std::vector<uint8_t> packet_;  // command, parameters, checksum
  bool in_packet_ = false;
  uint64_t last_byte_ns_ = 0;
  unsigned write_blocks_ = 0;  // since the last reset
  bool start_requested_ = false;
  uint32_t start_address_ = 0;
};

}  // namespace board

#endif
