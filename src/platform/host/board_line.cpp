/*
 * Puts a bounded queue between the program and the link to the simulated board. Most entry points
 * pump first, so queued bytes move on whenever the line is used.
 */
#include "platform/host/board_line.h"

#include <cstdio>

namespace host {

void BoardLine::pump() {
  while (!queue_.empty() && link_->can_write()) {
    link_->write(queue_.front());
    queue_.pop_front();
  }
}

bool BoardLine::write(uint8_t byte) {
  freed_unseen_ = false;
  pump();
  // The direct path is open only with an empty queue; otherwise this byte would overtake earlier
  // ones.
  if (queue_.empty() && link_->write(byte)) return true;
  if (queue_.size() >= DRIVER_BUFFER) return false;
  queue_.push_back(byte);
  return true;
}

bool BoardLine::can_write() {
  pump();
  bool free = queue_.size() < DRIVER_BUFFER;
  if (free && was_full_) freed_unseen_ = true;
  was_full_ = !free;
  return free;
}

uint64_t BoardLine::next_event_ns() {
  pump();
  // Reported once, then cleared, so later waits sleep until the link's own event.
  if (freed_unseen_) {
    freed_unseen_ = false;
    return 0;  // at once
  }
  return link_->next_event_ns();
}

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
