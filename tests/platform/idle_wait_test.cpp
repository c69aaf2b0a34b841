// The idle wait on a clock that runs while the machine works: a byte that
// finishes arriving while the machine gets ready to wait (here: while a slow
// display shows the screen) is taken at once, not left on the line until
// the next tick ends the wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/model/backends.h"
#include "platform/model/machine.h"
#include "platform/platform.h"
#include "platform/run/cadence.h"

namespace {

constexpr uint64_t MS = 1'000'000;

// Time moves on when the machine waits, and while the display draws.
struct RunningClock : pc::ClockBackend {
  uint64_t t = 0;
  uint64_t now_ns() override { return t; }
  void wait(const pc::WaitHandle*, size_t, const pc::WaitHandle*, size_t, uint64_t deadline_ns) override {
    ASSERT_NE(deadline_ns, pc::NEVER) << "a wait that nothing ends";
    if (deadline_ns > t) t = deadline_ns;
  }
};

struct SlowDisplay : pc::DisplayBackend {
  RunningClock* clock = nullptr;
  void present(const pc::ScreenView&) override { clock->t += 2 * MS; }
  void bell() override {}
};

// Sends one byte as soon as the line is there.
struct OneByte : pc::LinkPeer {
  bool sent = false;
  void on_byte(uint8_t, uint64_t) override {}
  bool next_byte(uint8_t* byte, uint64_t) override {
    if (sent) return false;
    sent = true;
    *byte = 'x';
    return true;
  }
};

TEST(IdleWait, AByteThatArrivesWhileTheScreenIsShownEndsTheWaitAtOnce) {
  RunningClock clock;
  SlowDisplay display;
  display.clock = &clock;
  OneByte peer;
  pc::machine_reset(pc::MachineConfig());
  pc::machine_set_clock(&clock);
  pc::run::Cadence cadence(&clock);
  pc::machine_set_run_policy(&cadence);
  pc::machine_set_display(&display);
  std::unique_ptr<pc::SerialBackend> link(pc::make_link(&peer, &clock));
  pc::machine_set_serial(1, 0x3F8, link.get());

  // The byte takes about 1 ms at 9600 baud; the screen has changed, so the
  // first wait shows it first and the byte is in by the time that is done.
  video_write_char(0, 'a', 7, 1);
  while (!(port_in(0x3FD) & 0x01)) bios_ticks();  // as a wait with a time-out polls
  EXPECT_LT(clock.t, 10 * MS) << "the wait ran on to a tick boundary";
  EXPECT_EQ(port_in(0x3F8), 'x');
}

// One key, typed at 5 ms.
struct OneKey : pc::KeyBackend {
  RunningClock* clock = nullptr;
  bool given = false;
  bool poll(uint16_t* keystroke, uint8_t* shift_flags) override {
    if (given || clock->t < 5 * MS) return false;
    given = true;
    *keystroke = 0x1E61;  // 'a'
    *shift_flags = 0;
    return true;
  }
  uint64_t next_event_ns() override { return given ? pc::NEVER : 5 * MS; }
};

struct CountingWaits : RunningClock {
  int waits = 0;
  void wait(const pc::WaitHandle* i, size_t ic, const pc::WaitHandle* r, size_t rc, uint64_t deadline_ns) override {
    ++waits;
    RunningClock::wait(i, ic, r, rc, deadline_ns);
  }
};

// A typed key wakes the machine; once the program has sent it, it polls a
// few dozen times and sleeps again, instead of spinning through two whole
// turns at every key while the process waiting for the byte may need the
// processor.
TEST(IdleWait, SleepsAgainSoonAfterSendingAKey) {
  CountingWaits clock;
  OneKey keys;
  keys.clock = &clock;
  pc::machine_reset(pc::MachineConfig());
  pc::machine_set_clock(&clock);
  pc::run::Cadence cadence(&clock);
  pc::machine_set_run_policy(&cadence);
  pc::machine_set_keys(&keys);
  OneByte peer;
  peer.sent = true;  // a silent board
  std::unique_ptr<pc::SerialBackend> link(pc::make_link(&peer, &clock));
  pc::machine_set_serial(1, 0x3F8, link.get());

  // As the terminal loop polls: the keyboard, then the line.
  int polls_after = -1, waits_at_send = 0;
  for (int i = 0; i < 100000; ++i) {
    uint16_t key = 0;
    if (bios_key_status(&key)) {
      uint16_t typed = bios_key_read();
      while (!(port_in(0x3FD) & 0x20)) {
      }
      port_out(0x3F8, uint8_t(typed));
      waits_at_send = clock.waits;
      polls_after = 0;
    } else if (polls_after >= 0) {
      if (clock.waits > waits_at_send) break;
      ++polls_after;
    }
    port_in(0x3FD);
  }
  ASSERT_GE(polls_after, 0) << "the key never came";
  EXPECT_GT(clock.waits, waits_at_send) << "no wait after the key";
  EXPECT_LE(polls_after, 120) << "the program spun after sending the key";
}

// The polls after a turn in which the program did something (here: drew a
// character) count towards going idle at once: the machine waits at the
// end of the next turn, instead of spending that turn only noticing that
// something had changed and polling through one more.
TEST(IdleWait, WaitsOneTurnAfterABusyTurn) {
  CountingWaits clock;
  pc::machine_reset(pc::MachineConfig());
  pc::machine_set_clock(&clock);
  pc::run::Cadence cadence(&clock);
  pc::machine_set_run_policy(&cadence);
  OneByte peer;
  peer.sent = true;  // a silent board
  std::unique_ptr<pc::SerialBackend> link(pc::make_link(&peer, &clock));
  pc::machine_set_serial(1, 0x3F8, link.get());

  // As a loop that waits with a time-out polls: the tick count, the line.
  auto poll_until_wait = [&] {
    int polls = 0;
    for (int waits = clock.waits; clock.waits == waits && polls < 100000; ++polls) {
      bios_ticks();
      port_in(0x3FD);
    }
    return polls;
  };
  poll_until_wait();
  poll_until_wait();  // the first turns after a wait are the short ones
  video_write_char(0, 'a', 7, 1);
  // What is left of the busy turn, then one turn of 64 calls: two calls a
  // poll. Noticing the change in a turn of its own took 32 polls more.
  int polls = poll_until_wait();
  EXPECT_LE(polls, 64) << "a whole turn went by before the polls counted";
}

}  // namespace
