// A terminal on the modelled PC: the line open on COM1 at 9600 baud with the
// receive interrupt and the Ctrl-C hook installed, as start-up leaves it.
#ifndef TARVIK_TESTS_TERMINAL_FIXTURE_H
#define TARVIK_TESTS_TERMINAL_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "support/temp_dir.h"
#include "terminal/script.h"
#include "terminal/terminal.h"

namespace keys {
constexpr uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, ALT1 = 0x7800;
constexpr uint16_t ENTER = 0x1C0D, CTRL_S = 0x1F13, CTRL_Q = 0x1011;
constexpr uint16_t Y = 0x1579, N = 0x316E;
}  // namespace keys

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pctest::reset();
    screen_init();
    ASSERT_EQ(select_port(), 0);
    ASSERT_EQ(serial_open(9600), 0);
    serial_install();
    break_install();
    script_clear_line();
  }

  static pctest::Peer& target() { return pctest::peer(1); }
  static std::string wire() {
    const pctest::Bytes& b = target().received();
    return std::string(b.begin(), b.end());
  }
  static void echo_everything() {
    target().on_byte = [](uint8_t b) { target().send(pctest::Bytes{b}); };
  }
  // Runs the loop until stop() holds or limit ticks have passed.
  static pctest::RunResult loop(const std::function<bool()>& stop, uint32_t limit = 400) {
    return pctest::run([] { terminal_loop(); }, stop, limit);
  }
  static pctest::RunResult loop_for(uint32_t ticks) { return loop(nullptr, ticks); }
  static bool wire_has(size_t n) { return target().received().size() >= n; }
  static void start_send(const std::string& path) {
    DosFile* file = dos_open(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    send_file_start(file);
  }
  static void type_line(const std::string& text) {
    pctest::type(text);
    pctest::key(keys::ENTER);
  }

  TempDir dir;
};

#endif
