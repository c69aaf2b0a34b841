// Talking to a simulated board directly: bytes go in one character time
// apart (about 1 ms, as at 9600 baud) and whatever it has to say comes out.
#ifndef TARVIK_TESTS_BOARD_BOARD_WIRE_H
#define TARVIK_TESTS_BOARD_BOARD_WIRE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board_images.h"
#include "sim_board.h"

using Bytes = std::vector<uint8_t>;

inline Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline Bytes with_checksum(Bytes bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = uint8_t(sum + b);
  bytes.push_back(uint8_t(-sum));
  return bytes;
}
inline uint8_t sum8(const Bytes& bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = uint8_t(sum + b);
  return sum;
}

inline Bytes write_block(uint32_t address, const Bytes& data) {
  Bytes p{0x01, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address), uint8_t(data.size())};
  p.insert(p.end(), data.begin(), data.end());
  return with_checksum(p);
}
inline Bytes range_checksum(uint32_t address, uint16_t length) {
  return with_checksum({0x10, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address),
                        uint8_t(length >> 8), uint8_t(length)});
}
inline Bytes start_program(uint32_t address) {
  return with_checksum({0x06, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address), 0, 0, 0});
}

class Wire {
 public:
  static constexpr uint64_t CHARACTER_NS = 1'041'667;  // 10 bits at 9600 baud

  explicit Wire(board::SimBoard& board) : board_(board) {}

  // Sends bytes and gives back everything the board has to say after them.
  Bytes send(const Bytes& bytes) {
    push(bytes);
    return drain();
  }
  // Sends bytes, leaving the board's answer on it.
  void push(const Bytes& bytes) {
    for (uint8_t b : bytes) {
      now_ += CHARACTER_NS;
      board_.on_byte(b, now_);
    }
  }
  void push(const std::string& text) { push(text_bytes(text)); }
  Bytes send(const std::string& text) { return send(text_bytes(text)); }
  // At most max bytes of what the board has to say.
  Bytes drain(size_t max = SIZE_MAX) {
    Bytes out;
    uint8_t b = 0;
    while (out.size() < max && board_.next_byte(&b, now_)) out.push_back(b);
    return out;
  }
  void wait_ns(uint64_t ns) { now_ += ns; }

  // Wake-up, BOOT stream and greeting: the monitor is up.
  void bring_up_monitor() {
    ASSERT_EQ(send(Bytes{0x00}), Bytes{0x55});
    ASSERT_EQ(send(board::boot_stream()), Bytes{});
    ASSERT_EQ(send(Bytes{0x30}), Bytes{0xAA});
  }
  // Loads an image through the monitor in blocks of up to 255 bytes.
  void load(uint32_t address, const Bytes& image) {
    for (size_t at = 0; at < image.size(); at += 255) {
      size_t n = std::min<size_t>(255, image.size() - at);
      Bytes part(image.begin() + long(at), image.begin() + long(at + n));
      ASSERT_EQ(send(write_block(uint32_t(address + at), part)), Bytes{0x06});
    }
  }
  // Brings the flash utilities up from a fresh board; gives their greeting.
  std::string start_utilities() {
    bring_up_monitor();
    load(board::FLASH_ADDRESS, board::utilities_image());
    Bytes reply = send(start_program(board::FLASH_ADDRESS));
    EXPECT_FALSE(reply.empty());
    if (reply.empty()) return "";
    EXPECT_EQ(reply[0], 0x06);
    return as_text(Bytes(reply.begin() + 1, reply.end()));
  }

 private:
  board::SimBoard& board_;
  uint64_t now_ = 0;
};

#endif
