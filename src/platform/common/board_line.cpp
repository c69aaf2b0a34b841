/*
 * Formats the port's status text into a member string, so the returned pointer stays valid until
 * the next describe call.
 */
#include "platform/common/board_line.h"

#include <cstdio>

namespace host {

const char* BoardLine::describe() {
  char text[96];
  if (bits_ != 0) {
    std::snprintf(text, sizeof text, "COM%d built-in board %u 8N1", com_, static_cast<unsigned>(bits_));
  } else {
    std::snprintf(text, sizeof text, "COM%d built-in board", com_);
  }
  description_ = text;
  return description_.c_str();
}

}  // namespace host
