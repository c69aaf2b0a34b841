// The flash utilities: the small interactive program that the host loads
// into target RAM and starts. It greets, shows its prompt and echoes what
// it receives (so a host can pace a send by the echo), and runs a few
// commands, each ended by CR. A command may be shortened to any prefix
// that names only it ("di" for dir), which matters for senders that cannot
// send every letter.
//
//   help            the commands
//   dir             the lines stored in the simulated flash, with sizes
//   erase           empties the simulated flash
//   write <text>    stores a line of text in the simulated flash (also: put)
//   read            prints the stored lines
//   keys            shows each following byte as "KEY xx" until Esc
//   draw            draws a test picture with the screen control set
//   flood <n>       sends n bytes of numbered lines (Ctrl-C or Esc stops)
//   mem <addr> [n]  shows n bytes (at most 256) of target memory in hex
//
// XON and XOFF never reach it: the board keeps them for flow control.
#ifndef TARVIK_BOARD_FLASH_UTILITIES_H
#define TARVIK_BOARD_FLASH_UTILITIES_H

#include <cstdint>
#include <string>

#include "board_state_file.h"
#include "byte_queue.h"

namespace board {

// The greeting and prompt of a flash utilities' image at address, when
// target memory holds one whose signature, size and checksum are right.
bool find_utilities(const TargetMemory& memory, uint32_t address, std::string* greeting,
                    std::string* prompt);

class FlashUtilities {
 public:
  static constexpr size_t LINE_LIMIT = 200;

  FlashUtilities(BoardMemory& memory, ByteQueue& out) : memory_(memory), out_(out) {}

  void start(const std::string& greeting, const std::string& prompt);
  void stop() { mode_ = Mode::stopped; }
  bool running() const { return mode_ != Mode::stopped; }

  void take(uint8_t byte);
  // Queues more of a long output (a flood) when the queue runs low; the
  // board calls it as it sends.
  void refill();

  // Set when the simulated flash has changed; the board clears it.
  bool flash_changed = false;

  // The commands, for the table in the .cpp.
  void help(const std::string& argument);
  void dir(const std::string& argument);
  void erase(const std::string& argument);
  void write(const std::string& argument);
  void read(const std::string& argument);
  void keys(const std::string& argument);
  void draw(const std::string& argument);
  void flood(const std::string& argument);
  void mem(const std::string& argument);

 private:
  enum class Mode { stopped, line, keys, flood };

  void take_line_byte(uint8_t byte);
  void take_key(uint8_t byte);
  void take_during_flood(uint8_t byte);
  void run_line();
  void prompt();
  void print(const std::string& text) { out_.put(text); }
  void end_flood();

  BoardMemory& memory_;
  ByteQueue& out_;
  Mode mode_ = Mode::stopped;
  std::string prompt_;
  std::string line_;
  bool line_too_long_ = false;
  uint64_t flood_left_ = 0;
  uint32_t flood_line_ = 0;
  bool flood_at_line_start_ = true;
};

}  // namespace board

#endif
