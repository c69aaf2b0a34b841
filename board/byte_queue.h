// The bytes a part of the board has to send, in order.
#ifndef TARVIK_BOARD_BYTE_QUEUE_H
#define TARVIK_BOARD_BYTE_QUEUE_H

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace board {

// An unbounded first-in, first-out buffer: single bytes, text and vectors join at the back in call
// order and leave one at a time from the front.
class ByteQueue {
 public:
  void put(uint8_t byte) { bytes_.push_back(byte); }
  void put(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void put(const std::vector<uint8_t>& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  bool empty() const { return bytes_.empty(); }
  size_t size() const { return bytes_.size(); }
  // Callers check empty() first: front() on an empty deque is undefined behaviour.
  uint8_t take() {
    uint8_t byte = bytes_.front();
    bytes_.pop_front();
    return byte;
  }
  void clear() { bytes_.clear(); }

 private:
  std::deque<uint8_t> bytes_;
};

}  // namespace board

#endif
