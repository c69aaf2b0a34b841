// A target that ignores XOFF fills the ring; the receive interrupt, stopped
// while the ring is full, comes back only once the ring has drained to the
// XOFF threshold, so taking bytes from a full ring does not bring one
// interrupt per byte.
#include <gtest/gtest.h>

#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "serial/rx_state.h"
#include "serial_fixture.h"

namespace {

size_t receive_interrupt_restarts() {
  size_t n = 0;
  for (const pctest::PortWrite& w : pctest::port_writes()) {
    n += w.port == uint16_t(uart_base + UART_IER) && w.value == IER_RECEIVE;
  }
  return n;
}

TEST_F(SerialTest, AFullRingTakesTheInterruptBackOnlyAtTheXoffThreshold) {
  const pctest::Bytes sent = numbered_bytes(20000);
  target().send(sent);
  let_line_run([] { return held() == RX_RING_SIZE && pctest::uart_pending(0x3F8) > 0; }, 600);
  pctest::clear_port_writes();

  pctest::Bytes got;
  pctest::RunResult r = pctest::run(
      [&got] {
        while (held() > XOFF_THRESHOLD + 1) got.push_back(serial_get());
      },
      nullptr, 100);
  ASSERT_FALSE(r.stopped);
  EXPECT_EQ(receive_interrupt_restarts(), 0u) << "still room for no more than a few bytes";

  r = take_all(&got, sent.size());
  ASSERT_FALSE(r.stopped) << "got " << got.size();
  EXPECT_EQ(got, sent);
  EXPECT_LT(receive_interrupt_restarts(), sent.size() / 200) << "one restart per batch, not per byte";
}

}  // namespace
