// The simulated target board: the bootstrap loader of its microcontroller,
// the monitor that the BOOT stream brings up, and the flash utilities that
// start_program runs. It is the far end of an in-process link (the test kit,
// TARVIK_COMn=sim) or of a pty (tarvik-board).
//
// After a reset (and at power-on) the bootstrap loader listens; a whole and
// correct BOOT stream brings up the monitor; start_program at an address
// where target memory holds the flash utilities' image starts them, while
// one anywhere else leaves the board silent until the next reset. Target
// memory and the simulated flash survive resets, and with a state file also
// the end of the process.
#ifndef TARVIK_BOARD_SIM_BOARD_H
#define TARVIK_BOARD_SIM_BOARD_H

#include <cstdint>
#include <string>
#include <vector>

#include "board_config.h"
#include "platform/model/backends.h"

namespace board {

class SimBoard : public pc::LinkPeer {
 public:
  // What the board is running.
  enum class Stage { bootstrap, monitor, utilities, halted };

  explicit SimBoard(const BoardConfig& config);
  ~SimBoard() override;
  SimBoard(const SimBoard&) = delete;
  SimBoard& operator=(const SimBoard&) = delete;

  void on_byte(uint8_t byte, uint64_t now_ns) override;
  bool next_byte(uint8_t* byte, uint64_t now_ns) override;
  uint64_t next_event_ns() override;
  // A drop of DTR (on before, off now) resets the board.
  void on_line(uint32_t bits_per_second, bool dtr, bool rts) override;

  // Reset button: back to the bootstrap loader; memory is kept.
  void reset();

  // Writes the state file now (it is also written after every change).
  bool save();

  // Why the state file was not read and will not be written: it is not a
  // regular file of a board state's size, or holds no board's state; ""
  // when it was read or does not exist yet.
  const std::string& state_problem() const;

  Stage stage() const;
  // True while the host's XOFF holds the board's output.
  bool held() const;
  uint8_t memory_at(uint32_t address) const;
  uint32_t line_speed() const;
  // Lines in the simulated flash.
  std::vector<std::string> flash_lines() const;

 private:
  struct State;
  State* state_;
};

}  // namespace board

#endif
