// The UART's transmitter keeps the wire's time on every line: the program
// is never more than about one character ahead of the wire, it sleeps while
// it waits, a host that falls behind holds it back, and a line that stops
// taking bytes is dropped after a while instead of holding it for good.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/model/backends.h"
#include "platform/model/machine.h"
#include "platform/model/model.h"
#include "platform/platform.h"
#include "platform/run/cadence.h"
#include "platform/testkit/pc_test.h"

namespace {

constexpr uint16_t COM1 = 0x3F8;
constexpr uint16_t LCR = 3, LSR = 5;
constexpr uint64_t MS = 1'000'000;

void program_divisor(uint16_t divisor) {
  port_out(COM1 + LCR, 0x83);
  port_out(COM1 + 0, uint8_t(divisor & 0xFF));
  port_out(COM1 + 1, uint8_t(divisor >> 8));
  port_out(COM1 + LCR, 0x03);
}

// As the program's serial_put does it.
void put(uint8_t byte) {
  for (;;) {
    disable_interrupts();
    if (port_in(COM1 + LSR) & 0x20) {
      port_out(COM1, byte);
      enable_interrupts();
      return;
    }
    enable_interrupts();
  }
}

TEST(Transmitter, KeepsTheWiresTimeAtEveryRate) {
  for (uint16_t divisor : {384, 192, 96, 48, 24, 12, 6, 3, 2}) {
    pctest::reset();
    program_divisor(divisor);
    uint64_t c = pc::character_ns(115200 / divisor);
    constexpr size_t COUNT = 40;
    size_t most_ahead = 0;
    uint64_t start = pctest::now_ns();
    auto r = pctest::run([&] {
      for (size_t i = 0; i < COUNT; ++i) {
        put(uint8_t('a' + i % 26));
        size_t ahead = i + 1 - pctest::peer(1).received().size();
        if (ahead > most_ahead) most_ahead = ahead;
      }
    });
    ASSERT_FALSE(r.stopped) << divisor;
    // One on the wire and one in the holding register; where a character
    // is shorter than a millisecond, up to a millisecond of them.
    uint64_t ahead_ns = c > MS ? c : MS;
    size_t may_be_ahead = 2 + size_t((ahead_ns - c) / c);
    EXPECT_LE(most_ahead, may_be_ahead) << divisor;
    // The last byte goes in while the wire still holds at most that much.
    uint64_t took = pctest::now_ns() - start;
    EXPECT_LE(took, (COUNT - 2) * c) << divisor;
    EXPECT_GE(took, COUNT * c - ahead_ns - 2 * c) << divisor;
  }
}

// ---- Lines that are slower than the model -----------------------------------------

// Time moves only when the machine waits; every wait is counted.
struct CountingClock : pc::ClockBackend {
  uint64_t t = 0;
  int waits = 0;
  uint64_t now_ns() override { return t; }
  void wait(const pc::WaitHandle*, size_t, const pc::WaitHandle*, size_t, uint64_t deadline_ns) override {
    ASSERT_NE(deadline_ns, pc::NEVER) << "a wait that nothing ends";
    ASSERT_GT(deadline_ns, t) << "a wait that ends at once: the machine spins";
    ++waits;
    t = deadline_ns;
  }
};

// A host line with a driver's queue that drains at its own pace (an adapter
// that falls behind), or not at all while stopped (a board that reads
// nothing); it says how much it holds.
struct QueuedLine : pc::SerialBackend {
  explicit QueuedLine(pc::ClockBackend& c) : clock(c) {}
  pc::ClockBackend& clock;
  uint64_t per_byte_ns = 0;
  bool stopped = false;
  size_t capacity = 64;
  std::deque<uint64_t> done_at;  // when each held byte is out; NEVER while stopped
  uint64_t busy_until = 0;
  std::vector<uint8_t> sent;
  size_t most_held = 0;

  void settle() {
    while (!done_at.empty() && done_at.front() <= clock.now_ns()) done_at.pop_front();
  }
  uint64_t finish() {
    uint64_t start = busy_until > clock.now_ns() ? busy_until : clock.now_ns();
    busy_until = start + per_byte_ns;
    return busy_until;
  }
  void resume() {
    stopped = false;
    for (uint64_t& at : done_at) at = finish();
  }
  uint32_t caps() const override { return pc::SERIAL_CAP_SPEED; }
  // A line that holds the program when its speed is set (a network port
  // awaited before the boot) moves the clock on by hold_ns.
  uint64_t* hold_clock = nullptr;
  uint64_t hold_ns = 0;
  void set_speed(uint32_t) override {
    if (hold_clock) *hold_clock += hold_ns;
  }
  void set_modem(bool, bool) override {}
  size_t read(uint8_t*, size_t) override { return 0; }
  bool write(uint8_t byte) override {
    settle();
    if (done_at.size() >= capacity) return false;
    done_at.push_back(stopped ? pc::NEVER : finish());
    sent.push_back(byte);
    if (done_at.size() > most_held) most_held = done_at.size();
    return true;
  }
  bool can_write() override {
    settle();
    return done_at.size() < capacity;
  }
  long output_queued() override {
    settle();
    return long(done_at.size());
  }
};

class SlowLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::machine_reset(pc::MachineConfig());
    pc::machine_set_clock(&clock);
    pc::machine_set_run_policy(&cadence);
    pc::machine_set_serial(1, COM1, &line);
    program_divisor(12);  // 9600
  }
  void TearDown() override { pc::machine_reset(pc::MachineConfig()); }
  pc::model::Uart& uart() { return *pc::model::uart_at(COM1); }

  CountingClock clock;
  pc::run::Cadence cadence{&clock};
  QueuedLine line{clock};
  const uint64_t c = pc::character_ns(9600);
};

TEST_F(SlowLineTest, AHostThatFallsBehindHoldsTheProgramBack) {
  line.per_byte_ns = 2 * c;  // the real wire runs at half the rate
  constexpr int COUNT = 100;
  for (int i = 0; i < COUNT; ++i) put(uint8_t(i));
  EXPECT_EQ(line.sent.size(), size_t(COUNT));
  EXPECT_LE(line.most_held, 2u) << "the program ran ahead of the host's wire";
  EXPECT_GE(clock.t, (COUNT - 2) * 2 * c);
  EXPECT_LE(clock.t, (COUNT + 2) * 2 * c);
  EXPECT_LE(clock.waits, 2 * COUNT) << "woken more than twice a character";
}

TEST_F(SlowLineTest, ALineThatStopsIsDroppedAfterHalfASecondAndTakenUpAgain) {
  line.per_byte_ns = c;
  line.stopped = true;
  for (int i = 0; i < 20; ++i) put(uint8_t(i));
  // Two went to the host before it was seen to hold them; the rest waited
  // half a second and four characters, then were dropped.
  EXPECT_EQ(line.sent.size(), 2u);
  EXPECT_TRUE(uart().line_blocked());
  EXPECT_EQ(uart().bytes_dropped(), 18u);
  EXPECT_GE(clock.t, 500 * MS + 4 * c);
  EXPECT_LE(clock.t, 510 * MS);
  EXPECT_LE(clock.waits, 12) << "the stopped line cost wake-ups";  // asked ever more rarely
  int waits_before = clock.waits;
  for (int i = 0; i < 100; ++i) put('x');  // a blocked line takes at once
  EXPECT_EQ(clock.waits, waits_before);

  line.resume();
  clock.t += 10 * c;
  put('A');
  put('B');
  EXPECT_FALSE(uart().line_blocked());
  EXPECT_EQ(line.sent.back(), 'B');
}

// The boot's first time-out starts after the line let the program go: the
// time it held the program has passed for the program's tick count too.
TEST_F(SlowLineTest, TheTimeALineHoldsTheProgramAtItsSpeedIsCountedAtOnce) {
  line.hold_clock = &clock.t;
  line.hold_ns = 8000 * MS;
  uint32_t before = bios_ticks();
  program_divisor(6);
  uint32_t after = bios_ticks();
  EXPECT_GE(after - before, 145u) << "8 s are 145 ticks";
  EXPECT_LE(after - before, 146u);
}

TEST_F(SlowLineTest, AFullLineThatTakesAgainGoesOnWithoutDropping) {
  line.per_byte_ns = c;
  line.capacity = 2;
  line.stopped = true;
  put('a');
  put('b');
  clock.t += 100 * MS;  // the far end reads again before the line counts as blocked
  line.resume();
  for (int i = 0; i < 10; ++i) put(uint8_t('c' + i));
  EXPECT_FALSE(uart().line_blocked());
  EXPECT_EQ(uart().bytes_dropped(), 0u);
  EXPECT_EQ(line.sent.size(), 12u);
}

}  // namespace
