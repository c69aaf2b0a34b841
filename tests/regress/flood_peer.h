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
  bool next_byte(uint8_t* byte, uint64_t now_ns) override {
    if (sent_ >= total_) return false;
    *byte = pattern_[sent_ % pattern_.size()];
    ++sent_;
    arrived_ns_ = now_ns + character_ns_;
    return true;
  }
  uint64_t next_event_ns() override { return sent_ < total_ ? 0 : pc::NEVER; }
  void on_line(uint32_t bits_per_second, bool, bool) override {
    if (bits_per_second != 0) character_ns_ = 10'000'000'000ull / bits_per_second + 1;
  }

  bool done() const { return sent_ >= total_; }
  // Every byte has been sent and the last one has crossed the wire.
  bool over(uint64_t now_ns) const { return done() && now_ns >= arrived_ns_; }
  uint64_t sent() const { return sent_; }
  // The byte at position i of the whole flood.
  uint8_t at(uint64_t i) const { return pattern_[i % pattern_.size()]; }

  std::vector<uint8_t> heard;  // what the program sent

 private:
  std::vector<uint8_t> pattern_;
  uint64_t total_;
  uint64_t sent_ = 0;
  uint64_t character_ns_ = 10'000'000'000ull / 9600 + 1;
  uint64_t arrived_ns_ = 0;
};

#endif
