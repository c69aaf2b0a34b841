// rx_ring and XON/XOFF flow control: every received byte reaches the main
// line in order, XOFF goes out once when the ring is nearly full, XON once
// it has drained, and nothing is lost when the target ignores XOFF.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "serial_fixture.h"

namespace {

// What the modelled UART takes from the line before the rest waits there.
constexpr size_t MODEL_UART_HOLDS = 4096;

// Takes bytes with serial_get until the ring holds only `keep`.
void take_until_held(uint16_t keep) {
  while (held() > keep) serial_get();
}

TEST_F(SerialTest, BytesArriveInOrderFlowControlCharactersIncluded) {
  pctest::Bytes sent = {'a', XON, 0x00, XOFF, 0xFF, 'z'};
  EXPECT_EQ(serial_pump(), 0);
  receive(sent);
  EXPECT_EQ(serial_pump(), 1);
  EXPECT_EQ(serial_ready(), 1);
  pctest::Bytes got;
  while (serial_pump()) got.push_back(serial_get());
  EXPECT_EQ(got, sent);
  EXPECT_EQ(serial_pump(), 0);
  EXPECT_EQ(serial_ready(), 0);
  EXPECT_TRUE(target().received().empty()) << "no flow control for a few bytes";
}

TEST_F(SerialTest, AnEmptyRingGivesTheUartsReceiveRegister) {
  receive({'q'});
  EXPECT_EQ(serial_get(), 'q');
  EXPECT_EQ(serial_get(), 'q') << "the last byte received, at once";
  EXPECT_EQ(serial_pump(), 0);
}

TEST_F(SerialTest, TheCountersRunOnThrough65536) {
  rx_ring.write_count = 65533;
  rx_ring.read_count = 65533;
  pctest::Bytes sent = {1, 2, 3, 4, 5, 6};
  receive(sent);
  EXPECT_EQ(rx_ring.write_count, 3);
  EXPECT_EQ(rx_ring.data[4093], 1);
  EXPECT_EQ(rx_ring.data[0], 4);
  pctest::Bytes got;
  while (serial_pump()) got.push_back(serial_get());
  EXPECT_EQ(got, sent);
  EXPECT_EQ(rx_ring.read_count, 3);
}

TEST_F(SerialTest, XoffGoesOutOnceWhenMoreThan3840AreHeld) {
  receive(numbered_bytes(3841));
  EXPECT_EQ(xoff_sent, 0);
  EXPECT_TRUE(target().received().empty());

  receive({0x42});  // arrives with 3841 held
  EXPECT_EQ(xoff_sent, 1);
  let_line_run([] { return !target().received().empty(); });
  EXPECT_EQ(target().received(), pctest::Bytes{XOFF});
  EXPECT_EQ(rx_ring.data[3841], 0x42) << "the byte that caused it is stored";

  receive(numbered_bytes(200));
  idle_for(2);
  EXPECT_EQ(target().received(), pctest::Bytes{XOFF}) << "no second XOFF";
}

TEST_F(SerialTest, XonGoesOutWhenFewerThan128AreHeldBeforeTheTake) {
  receive(numbered_bytes(3900));
  ASSERT_EQ(xoff_sent, 1);
  target().clear_received();

  take_until_held(128);
  serial_get();  // 128 held before this take
  idle_for(2);
  EXPECT_TRUE(target().received().empty());
  EXPECT_EQ(xoff_sent, 1);

  serial_get();  // 127 held before this take
  let_line_run([] { return !target().received().empty(); });
  EXPECT_EQ(target().received(), pctest::Bytes{XON});
  EXPECT_EQ(xoff_sent, 0);
  EXPECT_EQ(held(), 126);

  take_until_held(0);
  idle_for(2);
  EXPECT_EQ(target().received(), pctest::Bytes{XON}) << "XON only once";
}

TEST_F(SerialTest, NoXonWhileTheDisplayIsHeld) {
  receive(numbered_bytes(3900));
  ASSERT_EQ(xoff_sent, 1);
  target().clear_received();

  receive_held = 1;
  take_until_held(0);
  serial_get();
  idle_for(2);
  EXPECT_TRUE(target().received().empty());
  EXPECT_EQ(xoff_sent, 1);

  receive_held = 0;
  serial_get();
  let_line_run([] { return !target().received().empty(); });
  EXPECT_EQ(target().received(), pctest::Bytes{XON});
  EXPECT_EQ(xoff_sent, 0);
}

TEST_F(SerialTest, FlushDiscardsWhatIsHeldAndTheNextGetSendsXon) {
  receive(numbered_bytes(3900));
  ASSERT_EQ(xoff_sent, 1);
  target().clear_received();
  serial_flush();
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(xoff_sent, 1) << "the flush leaves flow control alone";
  serial_get();
  let_line_run([] { return !target().received().empty(); });
  EXPECT_EQ(target().received(), pctest::Bytes{XON});
}

TEST_F(SerialTest, ATargetThatIgnoresXoffLosesNothing) {
  const pctest::Bytes sent = numbered_bytes(20000);
  target().send(sent);

  // Nothing is read until the ring and the UART behind it are full; the
  // rest of the stream waits on the line.
  bool overfilled = false;
  pctest::RunResult filled = pctest::run(
      [] {
        for (;;) uart_tx_empty();
      },
      [&overfilled] {
        if (held() > RX_RING_SIZE) overfilled = true;
        return held() == RX_RING_SIZE && pctest::uart_pending(0x3F8) == MODEL_UART_HOLDS;
      },
      600);
  ASSERT_EQ(filled.why, pctest::RunStopped::condition);
  EXPECT_FALSE(overfilled);
  EXPECT_EQ(held(), RX_RING_SIZE);
  EXPECT_EQ(count_of(target().received(), XOFF), 1u);

  pctest::Bytes got;
  pctest::RunResult r = take_all(&got, sent.size(), [&overfilled] {
    if (held() > RX_RING_SIZE) overfilled = true;
    return false;
  });
  EXPECT_FALSE(r.stopped) << "every byte arrived; stopped for " << int(r.why) << " with " << got.size();
  EXPECT_FALSE(overfilled);
  EXPECT_EQ(got, sent);
}

TEST_F(SerialTest, LoadDefaultsEmptiesTheRingAndClearsTheFlags) {
  receive(numbered_bytes(3900));
  receive_held = 1;
  rx_timeout = 1;
  last_rx_tick = 77;
  receive_load_defaults();
  EXPECT_EQ(rx_ring.write_count, 0);
  EXPECT_EQ(rx_ring.read_count, 0);
  EXPECT_EQ(xoff_sent, 0);
  EXPECT_EQ(receive_held, 0);
  EXPECT_EQ(rx_timeout, 0);
  EXPECT_EQ(last_rx_tick, 0);
}

}  // namespace
