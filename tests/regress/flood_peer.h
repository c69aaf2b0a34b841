// A target that sends a pattern over and over, as fast as the line takes
// it, and pays no heed to XOFF: the far end of a link for floods. It keeps
// what the program sends.
#ifndef TARVIK_TESTS_REGRESS_FLOOD_PEER_H
#define TARVIK_TESTS_REGRESS_FLOOD_PEER_H

#include <cstdint>
#include <vector>

#include "platform/model/backends.h"

class FloodPeer : public pc::LinkPeer {
 public:
  FloodPeer(std::vector<uint8_t> pattern, uint64_t total) : pattern_(std::move(pattern)), total_(total) {
    if (pattern_.empty()) total_ = 0;
  }

  void on_byte(uint8_t byte, uint64_t) override { heard.push_back(byte); }
  bool next_byte(uint8_t* byte, uint64_t) override {
    if (sent_ >= total_) return false;
    *byte = pattern_[sent_ % pattern_.size()];
    ++sent_;
    return true;
  }
  uint64_t next_event_ns() override { return sent_ < total_ ? 0 : pc::NEVER; }

  bool done() const { return sent_ >= total_; }
  uint64_t sent() const { return sent_; }
  // The byte at position i of the whole flood.
  uint8_t at(uint64_t i) const { return pattern_[i % pattern_.size()]; }

  std::vector<uint8_t> heard;  // what the program sent

 private:
  std::vector<uint8_t> pattern_;
  uint64_t total_;
  uint64_t sent_ = 0;
};

#endif
