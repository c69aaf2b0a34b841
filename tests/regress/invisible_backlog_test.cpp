// Received bytes that draw nothing (NUL here; DEL and attribute escapes do
// the same) make no platform call but the keyboard watch while they are
// shown. A backlog of them held in the ring once took about 750 ticks
// (41 s) to drain after the display was released, because the machine took
// the keyboard polls for idleness and waited for a tick every few bytes.
#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "serial/rx_state.h"
#include "terminal/terminal.h"

namespace {

bool drained() { return rx_held() == 0 && pctest::uart_pending(0x3F8) == 0; }

constexpr uint16_t CTRL_S = 0x1F13, CTRL_Q = 0x1011;
constexpr uint8_t CTRL_HELD = 0x04;

uint32_t ticks_to_drain(uint8_t filler) {
  pctest::reset();
  screen_init();
  EXPECT_EQ(select_port(), 0);
  EXPECT_EQ(serial_open(57600), 0);
  serial_install();
  break_install();
  pctest::key(CTRL_S, CTRL_HELD);
  pctest::run([] { terminal_loop(); }, [] { return receive_held == 1; }, 100);
  pctest::Bytes backlog(3000, filler);
  for (char c : std::string("END")) backlog.push_back(uint8_t(c));
  pctest::peer(1).send(backlog);
  pctest::run([] { terminal_loop(); }, nullptr, 50);  // everything arrives while held
  uint32_t released = pctest::ticks();
  pctest::key(CTRL_Q, CTRL_HELD);
  pctest::run([] { terminal_loop(); }, drained, 5000);
  return pctest::ticks() - released;
}

TEST(InvisibleBacklog, VisibleTextDrainsAtOnce) { EXPECT_LE(ticks_to_drain('.'), 2u); }

TEST(InvisibleBacklog, BytesThatDrawNothingDrainAsFast) { EXPECT_LE(ticks_to_drain(0), 2u); }

}  // namespace
