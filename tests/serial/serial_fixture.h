// The serial line on the modelled PC: COM1 open at 9600 baud with the
// receive interrupt installed, as start-up leaves it, and helpers that let
// the target's bytes arrive while the program reads nothing.
#ifndef TARVIK_TESTS_SERIAL_SERIAL_FIXTURE_H
#define TARVIK_TESTS_SERIAL_SERIAL_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"

// Every port write the program made, as (port, value) pairs.
using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
inline Writes writes() {
  Writes out;
  for (const pctest::PortWrite& w : pctest::port_writes()) out.emplace_back(w.port, w.value);
  return out;
}

inline uint16_t held() { return uint16_t(rx_ring.write_count - rx_ring.read_count); }

inline size_t count_of(const pctest::Bytes& bytes, uint8_t value) {
  size_t n = 0;
  for (uint8_t b : bytes) n += b == value;
  return n;
}

// A pattern that shows a lost, doubled or swapped byte.
inline pctest::Bytes numbered_bytes(size_t count) {
  pctest::Bytes bytes(count);
  for (size_t i = 0; i < count; i++) bytes[i] = uint8_t(i * 7 + i / 251);
  return bytes;
}

// Runs the machine, the main line only polling the transmitter, until
// until() holds; fails when limit ticks pass first.
inline void let_line_run(const std::function<bool()>& until, uint32_t limit = 2000) {
  pctest::RunResult r = pctest::run(
      [] {
        for (;;) uart_tx_empty();
      },
      until, limit);
  ASSERT_TRUE(r.stopped);
  ASSERT_EQ(r.why, pctest::RunStopped::condition) << "the line did not get there in time";
}

// Runs the machine for a number of ticks with the main line reading nothing.
inline void idle_for(uint32_t ticks) {
  pctest::run(
      [] {
        for (;;) uart_tx_empty();
      },
      nullptr, ticks);
}

// Takes bytes as the terminal loop does (one in a turn in which one waits,
// otherwise an idle turn that lets time pass) until count have come.
inline pctest::RunResult take_all(pctest::Bytes* got, size_t count,
                                  const std::function<bool()>& stop = nullptr) {
  return pctest::run(
      [got, count] {
        while (got->size() < count) {
          if (serial_pump()) {
            got->push_back(serial_get());
          } else {
            uart_tx_empty();
          }
        }
      },
      stop, 2000);
}

// A fresh PC (its tick count as config says) with COM1 open at 9600 baud
// and the receive interrupt installed.
inline void open_com1(const pctest::Config& config = pctest::Config()) {
  pctest::reset(config);
  line_load_defaults();
  receive_load_defaults();
  ASSERT_EQ(select_port(), LINE_OK);
  ASSERT_EQ(serial_open(9600), LINE_OK);
  serial_install();
}

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override { open_com1(); }
  static pctest::Peer& target() { return pctest::peer(1); }
  // Sends bytes from the target and waits until the ring holds them all.
  static void receive(const pctest::Bytes& bytes) {
    uint16_t expected = uint16_t(held() + bytes.size());
    target().send(bytes);
    let_line_run([expected] { return held() == expected; });
  }
};

#endif
