// The board's flash memory as the flash utilities keep it: lines of text
// written one after another into a memory of fixed size.
#ifndef TARVIK_BOARD_SIMULATED_FLASH_H
#define TARVIK_BOARD_SIMULATED_FLASH_H

#include <cstddef>
#include <string>
#include <vector>

namespace board {

class SimulatedFlash {
 public:
  static constexpr size_t CAPACITY = 65536;

  // False (and nothing stored) when the line does not fit any more.
  bool append(const std::string& line) {
    if (used() + line.size() > CAPACITY) return false;
    lines_.push_back(line);
    return true;
  }
  void erase() { lines_.clear(); }
  size_t used() const {
    size_t total = 0;
    for (const std::string& line : lines_) total += line.size();
    return total;
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace board

#endif
