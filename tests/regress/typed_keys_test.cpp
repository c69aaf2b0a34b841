// Keys typed faster than the program takes them: more keys than the BIOS
// buffer holds, while the terminal sends each one to the target and waits
// for the transmitter. Every key reaches the target, in order.
#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "terminal/terminal.h"

namespace {

TEST(TypedKeys, MoreThanTheBufferHoldsAllReachTheTarget) {
  pctest::reset();
  screen_init();
  ASSERT_EQ(select_port(), 0);
  ASSERT_EQ(serial_open(9600), 0);
  serial_install();
  break_install();

  std::string text = "the quick brown fox jumps over the lazy dog";
  pctest::type(text);
  pctest::Peer& target = pctest::peer(1);
  pctest::RunResult run = pctest::run([] { terminal_loop(); },
                                      [&] { return target.received().size() >= text.size(); }, 200);
  EXPECT_TRUE(run.stopped && run.why == pctest::RunStopped::condition);
  EXPECT_EQ(std::string(target.received().begin(), target.received().end()), text);
}

}  // namespace
