// A terminal on the modelled PC: the line open on COM1 at 9600 baud with the
// receive interrupt and the Ctrl-C hook installed, as start-up leaves it.
#ifndef TARVIK_TESTS_TERMINAL_TERMINAL_FIXTURE_H
#define TARVIK_TESTS_TERMINAL_TERMINAL_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "support/capture_file.h"
#include "support/started_line.h"
#include "support/temp_dir.h"
#include "terminal/script.h"
#include "terminal/terminal.h"

namespace keys {
constexpr uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, ALT1 = 0x7800;
constexpr uint16_t ENTER = 0x1C0D, CTRL_S = 0x1F13, CTRL_Q = 0x1011;
constexpr uint16_t Y = 0x1579, N = 0x316E;
}  // namespace keys

class TerminalTest : public ::testing::Test {
 public:
  void SetUp() override {
    pctest::reset();
    start_line_as_startup_does();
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
  // Whether the program wrote the byte to COM1's transmitter (it may not have
  // reached the far end when the program ends).
  static bool transmitted(uint8_t byte) {
    for (const pctest::PortWrite& w : pctest::port_writes()) {
      if (w.port == 0x3F8 && w.value == byte) return true;
    }
    return false;
  }
  // The PC keystroke of an ASCII character (US layout).
  static uint16_t keystroke(char c) {
    static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    for (int r = 0; r < 4; ++r) {
      for (int i = 0; rows[r][i]; ++i) {
        if (rows[r][i] == c || shifted[r][i] == c) return uint16_t((first[r] + i) << 8 | uint8_t(c));
      }
    }
    if (c == ' ') return 0x3920;
    return uint8_t(c);
  }
  // Keys typed a few ticks from now, one a tick apart: keys typed while a
  // prompt is being drawn are lost, as on the real console.
  static uint32_t type_later(const std::string& text, uint32_t after = 3) {
    for (char c : text) pctest::key(keystroke(c), 0, after++);
    return after;
  }
  static uint32_t type_line(const std::string& text, uint32_t after = 3) {
    after = type_later(text, after);
    pctest::key(keys::ENTER, 0, after);
    return after + 1;
  }

  TempDir dir;
};

#endif
