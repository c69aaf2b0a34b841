// The board's memory between runs: target RAM (the pages ever written),
// the simulated flash and where the utilities last started, as a small
// text file:
//   TARVIK SIM BOARD STATE 1
//   started 010000
//   ram 010000 <512 hex digits>
//   flash <hex digits of one line>
#ifndef TARVIK_BOARD_BOARD_STATE_FILE_H
#define TARVIK_BOARD_BOARD_STATE_FILE_H

#include <cstdint>
#include <string>

#include "simulated_flash.h"
#include "target_memory.h"

namespace board {

constexpr uint32_t NOT_STARTED = 0xFFFFFFFF;

struct BoardMemory {
  TargetMemory ram;
  SimulatedFlash flash;
  uint32_t started_at = NOT_STARTED;  // where the utilities last ran
};

// A missing or unreadable file leaves memory as it is and gives false, with
// the reason in problem ("" for a missing file). Only a regular file no
// larger than the largest state is read.
bool load_board_state(const std::string& path, BoardMemory* memory, std::string* problem);
// Writes a new file and puts it in place, so a crash leaves the old one.
bool save_board_state(const std::string& path, const BoardMemory& memory);

}  // namespace board

#endif
