// A scripted target on the far end of COM1: the bootstrap loader (wake-up
// byte, identification, BOOT stream, greeting) and a monitor that takes
// checksummed packets and answers them. Each packet it takes is kept with
// the screen's cursor row at that moment, so tests can see what was printed
// before it went out.
#ifndef TARVIK_TESTS_LOADER_FAKE_TARGET_H
#define TARVIK_TESTS_LOADER_FAKE_TARGET_H

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "objwrite/object_writer.h"
#include "platform/testkit/pc_test.h"

struct FakeTarget {
  using Bytes = pctest::Bytes;

  enum class Stage { asleep, streaming, monitor };

  struct Packet {
    Bytes bytes;  // command, parameters and checksum as they came
    int cursor_row;
    uint8_t command() const { return bytes[0]; }
    uint32_t address() const { return uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]; }
    Bytes data() const { return Bytes(bytes.begin() + 5, bytes.end() - 1); }  // write_block
    bool sums_to_zero() const {
      uint8_t sum = 0;
      for (uint8_t b : bytes) sum = uint8_t(sum + b);
      return sum == 0;
    }
  };

  // -1: the loader stays silent.
  int id_byte = 0x55;
  int greeting_answer = 0xAA;
  size_t boot_length = 0;  // stream bytes the loader takes before the greeting
  Stage stage = Stage::asleep;

  Bytes stream;  // the BOOT stream as it came
  std::vector<Packet> packets;
  std::map<uint32_t, uint8_t> memory;  // what write_block stored
  uint32_t started_at = 0xFFFFFFFF;

  // Overrides the monitor's answer to a packet (return {} for silence);
  // unset, write_block and start_program get an ACK and range_checksum the
  // sum of memory.
  std::function<Bytes(const Packet&)> answer;

  explicit FakeTarget(Stage start = Stage::asleep) : stage(start) {
    pctest::peer(1).on_byte = [this](uint8_t b) { take(b); };
  }
  ~FakeTarget() { pctest::peer(1).on_byte = nullptr; }

  std::vector<uint8_t> commands() const {
    std::vector<uint8_t> c;
    for (const Packet& p : packets) c.push_back(p.command());
    return c;
  }
  Bytes memory_range(uint32_t address, size_t length) const {
    Bytes out;
    for (size_t i = 0; i < length; i++) {
      auto it = memory.find(uint32_t(address + i));
      out.push_back(it == memory.end() ? 0 : it->second);
    }
    return out;
  }

  static Bytes with_checksum(Bytes reply) {
    uint8_t sum = 0;
    for (uint8_t b : reply) sum = uint8_t(sum + b);
    reply.push_back(uint8_t(-sum));
    return reply;
  }
  static Bytes data_reply(uint16_t value) {
    return with_checksum({0x02, 0x02, uint8_t(value >> 8), uint8_t(value)});
  }
  static Bytes nak(uint8_t refusal, Bytes body = {}) {
    Bytes r{0x15, uint8_t(body.size() + 1), refusal};
    r.insert(r.end(), body.begin(), body.end());
    return with_checksum(r);
  }

 private:
  Bytes current;

  static void reply(const Bytes& bytes) {
    if (!bytes.empty()) pctest::peer(1).send(bytes);
  }

  void take(uint8_t b) {
    switch (stage) {
      case Stage::asleep:
        if (b == 0x00 && id_byte >= 0) {
          reply({uint8_t(id_byte)});
          if (id_byte != 0xFF && id_byte != 0xAA) stage = Stage::streaming;
        }
        return;
      case Stage::streaming:
        if (stream.size() < boot_length) {
          stream.push_back(b);
        } else if (b == 0x30) {
          if (greeting_answer >= 0) reply({uint8_t(greeting_answer)});
          stage = Stage::monitor;
        }
        return;
      case Stage::monitor:
        current.push_back(b);
        if (current.size() < expected_size()) return;
        packets.push_back({current, pctest::cursor_row()});
        current.clear();
        reply(answer ? answer(packets.back()) : standard_answer(packets.back()));
        return;
    }
  }

  // The packet lengths of the commands the host sends, checksum included.
  size_t expected_size() const {
    switch (current[0]) {
      case 1: return current.size() < 5 ? 6 : size_t(current[4]) + 6;
      case 6: return 8;
      case 16: return 7;
      default: return 1;
    }
  }

  Bytes standard_answer(const Packet& p) {
    if (p.command() == 1) {
      Bytes data = p.data();
      for (size_t i = 0; i < data.size(); i++) memory[uint32_t(p.address() + i)] = data[i];
      return {0x06};
    }
    if (p.command() == 16) {
      size_t length = size_t(p.bytes[4]) << 8 | p.bytes[5];
      return data_reply(objwrite::image_checksum(p.address(), memory_range(p.address(), length)));
    }
    if (p.command() == 6) started_at = p.address();
    return {0x06};
  }
};

#endif
