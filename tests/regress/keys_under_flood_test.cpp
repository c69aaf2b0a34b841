// Keys typed while the target floods the line. The output's keyboard watch
// once took every key it found while a byte was drawn and kept only Ctrl-C:
// an F1 and its y read together lost the y, and the exit dialog stayed up.
// (The host's end-to-end test types single keys under a flood.)
#include <gtest/gtest.h>

#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/testkit/pc_test.h"
#include "regress/flood_peer.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "terminal/terminal.h"

namespace {

constexpr uint16_t F1 = 0x3B00, Y = 0x1579;

void start_terminal() {
  screen_init();
  ASSERT_EQ(select_port(), 0);
  ASSERT_EQ(serial_open(57600), 0);
  serial_install();
  break_install();
}

std::vector<uint8_t> binary_pattern() {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 256; i++)
    if (i != 0x11 && i != 0x13) bytes.push_back(uint8_t(i));
  return bytes;
}

TEST(KeysUnderFlood, F1AndItsYInOneReadLeaveTheProgram) {
  pctest::reset();
  FloodPeer flood(binary_pattern(), 2'000'000);
  pctest::attach_peer(1, &flood);
  start_terminal();
  pctest::key(F1, 0, 3);
  pctest::key(Y, 0, 3);
  pctest::RunResult run = pctest::run([] { terminal_loop(); }, nullptr, 40);
  EXPECT_TRUE(run.exited);
  EXPECT_TRUE(flood.heard.empty() || flood.heard.back() == 0x13);  // nothing but the XOFF
}

}  // namespace
