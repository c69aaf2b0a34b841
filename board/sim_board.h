// The simulated target board: the bootstrap loader of its microcontroller,
// the monitor that the BOOT stream brings up, and the flash utilities that
// start_program runs. It is the far end of an in-process link (the test kit,
// TARVIK_COMn=sim) or of a pty (tarvik-board).
#ifndef TARVIK_BOARD_SIM_BOARD_H
#define TARVIK_BOARD_SIM_BOARD_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/model/backends.h"

namespace board {

struct BoardConfig {
  // The answer of the bootstrap loader to the wake-up byte 0x00; -1: silent.
  int id_byte = 0x55;
  // Target memory is kept here between runs ("" keeps it in memory only).
  std::string state_file;
  // The flash utilities go on sending when the host sends XOFF.
  bool ignore_xoff = false;
};

class SimBoard : public pc::LinkPeer {
 public:
  explicit SimBoard(const BoardConfig& config);
  ~SimBoard() override;

  void on_byte(uint8_t byte, uint64_t now_ns) override;
  bool next_byte(uint8_t* byte, uint64_t now_ns) override;
  uint64_t next_event_ns() override;
  void on_line(uint32_t bits_per_second, bool dtr, bool rts) override;

  // Reset button: back to the bootstrap loader; memory is kept.
  void reset();

 private:
  struct State;
  State* state_;
};

}  // namespace board

#endif
