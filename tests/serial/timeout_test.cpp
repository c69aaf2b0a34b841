// The receive time-out: more than 10 ticks after the last serial_get or
// serial_flush, as a 16-bit interval wherever the tick count stands.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "serial_fixture.h"

namespace {

// Opens COM1 on a machine whose tick count begins at start_tick, so that a test can place the
// 16-bit wrap where it wants it.
void open_line_at_tick(uint32_t start_tick) {
  pctest::Config config;
  config.start_tick = start_tick;
  open_com1(config);
}

// flush_tick is the full 32-bit count, while last_rx_tick keeps its low 16 bits. strikes is the
// value expected from both serial_wait and rx_timeout.
struct TimeoutCase {
  const char* name;
  uint32_t flush_tick;
  uint32_t ticks_after;
  uint8_t strikes;
};

// The interval is now minus last, modulo 65536. From 65530, 10 ticks lead to 65540, stored as 4,
// and 4 - 65530 wraps to 10, which is still allowed; one tick more gives 11 and strikes. From
// 65525, last + 10 is 65535, which no 16-bit count can exceed, so comparing against that sum would
// miss the time-out.
TEST(ReceiveTimeout, StrikesAfterTenTicksWhereverTheCountStands) {
  const TimeoutCase cases[] = {
      {"10 ticks are allowed", 1000, 10, 0},
      {"the 11th strikes", 1000, 11, 1},
      {"just below the wrap, 10 ticks", 65520, 10, 0},
      {"just below the wrap, 11 ticks", 65520, 11, 1},
      {"across the wrap: not at once", 65530, 0, 0},
      {"across the wrap: 10 ticks", 65530, 10, 0},
      {"across the wrap: the 11th strikes", 65530, 11, 1},
      {"last + 10 is 65535: 10 ticks", 65525, 10, 0},
      {"last + 10 is 65535: the 11th still strikes", 65525, 11, 1},
      {"both wrapped, 10 ticks", 65535, 10, 0},
      {"both wrapped, 11 ticks", 65535, 11, 1},
  };
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    open_line_at_tick(c.flush_tick);
    serial_flush();
    EXPECT_EQ(last_rx_tick, uint16_t(c.flush_tick));
    pctest::advance_ticks(c.ticks_after);
    // Opening the line and flushing must have used up no tick, or the cases on the limit would be
    // off by one.
    ASSERT_EQ(pctest::ticks(), c.flush_tick + c.ticks_after);
    EXPECT_EQ(serial_wait(), c.strikes);
    EXPECT_EQ(rx_timeout, c.strikes);
    if (c.strikes) {
      EXPECT_EQ(serial_get(), 0);
    }
  }
}

TEST(ReceiveTimeout, StaysUntilFlushEvenWhenBytesArrive) {
  open_line_at_tick(500);
  serial_flush();
  pctest::advance_ticks(11);
  ASSERT_EQ(serial_wait(), 1);

  pctest::peer(1).send("late");
  let_line_run([] { return held() == 4; });
  EXPECT_EQ(serial_wait(), 1);
  EXPECT_EQ(serial_get(), 0);
  // The second call shows that a refused get does not clear the time-out.
  EXPECT_EQ(serial_get(), 0);
  EXPECT_EQ(last_rx_tick, 500) << "a refused get leaves the tick alone";
  EXPECT_EQ(held(), 4) << "the bytes stay in the ring";
  EXPECT_EQ(serial_ready(), 1);
  EXPECT_EQ(serial_pump(), 1);

  serial_flush();
  EXPECT_EQ(rx_timeout, 0);
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(serial_wait(), 0);
}

TEST(ReceiveTimeout, EachGetRestartsIt) {
  open_line_at_tick(100);
  serial_flush();
  pctest::peer(1).send("ab");
  let_line_run([] { return held() == 2; });
  // Sending the two bytes already took some ticks; this adds what is left to reach tick 108. The
  // sum is unsigned, so it holds only while the delivery takes no more than 8 ticks.
  pctest::advance_ticks(8 - (pctest::ticks() - 100));
  EXPECT_EQ(serial_get(), 'a');
  pctest::advance_ticks(8);
  // serial_wait gives 1 for a waiting byte as well as for a time-out, so rx_timeout is needed to
  // tell them apart.
  EXPECT_EQ(serial_wait(), 1) << "a byte waits";
  EXPECT_EQ(rx_timeout, 0) << "16 ticks since the flush, 8 since the get";
  EXPECT_EQ(serial_get(), 'b');
}

// Unlike serial_flush, serial_clear_timeout leaves the ring alone: it drops the flag and sets
// last_rx_tick to now, so the bytes refused before can then be taken.
TEST(ReceiveTimeout, ClearingItKeepsWhatIsHeld) {
  open_line_at_tick(2000);
  serial_flush();
  pctest::advance_ticks(11);
  ASSERT_EQ(serial_wait(), 1);
  pctest::peer(1).send("ok");
  let_line_run([] { return held() == 2; });
  ASSERT_EQ(serial_get(), 0);

  serial_clear_timeout();
  EXPECT_EQ(rx_timeout, 0);
  EXPECT_EQ(last_rx_tick, uint16_t(pctest::ticks()));
  EXPECT_EQ(serial_get(), 'o');
  EXPECT_EQ(serial_get(), 'k');

  // The ring is empty and the last get restarted the interval, so the limit is again 10 ticks
  // allowed and the 11th striking.
  pctest::advance_ticks(10);
  EXPECT_EQ(serial_wait(), 0);
  pctest::advance_ticks(1);
  EXPECT_EQ(serial_wait(), 1);
}

}  // namespace
