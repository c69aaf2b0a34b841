// The machine's time and its cooperative delivery: ticks, the idle wait,
// breaks and exit requests, the timed link, and nothing lost when the
// receive FIFO is full.
#include <gtest/gtest.h>

#include <string>

#include "platform/model/machine.h"
#include "platform/model/model.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"

namespace {
// Adding LSR to the base gives port 0x3FD; bit 0x01 there means a received byte is waiting.
constexpr uint16_t COM1 = 0x3F8, LSR = 5;
// Ten bit times (start, eight data, stop) at 9600 baud: 10 / 9600 s is 1,041,666.67 ns, rounded
// up.
constexpr uint64_t CHARACTER_9600_NS = 1'041'667;
}  // namespace

TEST(Ticks, CountAtTheBiosRateFromTheStartTick) {
  pctest::Config config;
  // Starting six ticks below 65536 makes the count pass the 16-bit limit, so a counter cut to 16
  // bits would fail.
  config.start_tick = 65530;
  pctest::reset(config);
  EXPECT_EQ(bios_ticks(), 65530u);
  // One tick is 65536 / 1193182 s, about 54,925,401 ns, so this stops some 400 ns short and the
  // next 2,000 ns cross it.
  pctest::advance_ns(54'925'000);  // just under one tick
  EXPECT_EQ(bios_ticks(), 65530u);
  pctest::advance_ns(2'000);
  EXPECT_EQ(bios_ticks(), 65531u);
  // Takes off the 54,927,000 ns already spent, so the total is exactly one hour: 65543.4 ticks,
  // counted as 65543.
  pctest::advance_ns(3600ull * 1'000'000'000ull - 54'927'000);  // one hour
  EXPECT_EQ(bios_ticks(), 65530u + 65543u);                     // 1193182 * 3600 / 65536
  pctest::advance_ticks(10);
  EXPECT_EQ(pctest::ticks(), 65530u + 65543u + 10u);
}

TEST(Ticks, DaysOfVirtualTimeDoNotOverflow) {
  pctest::reset();
  // This is 3.456e15 ns. Multiplied by 1193182 it is about 4.1e21, far beyond 64 bits, so a plain
  // nanoseconds-times-rate product would wrap; it would do so after little more than four hours.
  pctest::advance_ns(40ull * 24 * 3600 * 1'000'000'000ull);
  EXPECT_EQ(bios_ticks(), 62921707u);  // 40 * 86400 * 1193182 / 65536
}

TEST(Idle, WaitingOnTheLineJumpsToTheByteNotToTheNextTick) {
  pctest::reset();
  pctest::peer(1).send("x");
  pctest::run([] {
    // The loop reads no ticks, so the byte's arrival is the event to wait for. The exact time
    // checked below shows that the wait was not rounded up to a tick, which would be near 54.9 ms.
    while (!(port_in(COM1 + LSR) & 0x01)) {
    }
  });
  EXPECT_EQ(pctest::now_ns(), CHARACTER_9600_NS);
}

TEST(Idle, ReadingTheTicksWakesOncePerTick) {
  pctest::reset();
  static int wakes = 0;
  pctest::run([] {
    uint32_t last = bios_ticks();
    while (bios_ticks() < 20) {
      uint32_t now = bios_ticks();
      // Counts the changes to ticks 1 to 19. The change to 20 is seen by the loop condition, which
      // ends the loop before it is counted, hence 19 and not 20.
      if (now != last) ++wakes;
      last = now;
      uint16_t key;
      bios_key_status(&key);
    }
  });
  EXPECT_EQ(pctest::ticks(), 20u);
  EXPECT_EQ(wakes, 19);
}

TEST(Idle, WithoutTickReadsAQuietMachineHasNothingToWaitFor) {
  pctest::reset();
  auto r = pctest::run([] {
    // Polls the keyboard and the line but never the ticks. With no key scripted and no byte on its
    // way, no event can end a wait, so the run stops as starved with the clock still at 0 instead
    // of passing through ticks.
    for (;;) {
      uint16_t key;
      bios_key_status(&key);
      port_in(COM1 + LSR);
    }
  });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.why, pctest::RunStopped::starved);
  EXPECT_EQ(pctest::now_ns(), 0u);
}

TEST(Idle, TicksReadBeforeTheLastWaitDoNotKeepWakingTheMachine) {
  pctest::reset();
  auto r = pctest::run([] {
    // This single read lets the first wait end at tick 1. No read follows it, so the second wait
    // has no tick to wake for and the run starves there.
    bios_ticks();
    for (;;) {
      uint16_t key;
      bios_key_status(&key);
    }
  });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.why, pctest::RunStopped::starved);
  EXPECT_EQ(pctest::ticks(), 1u);
}

TEST(Idle, EmptyingTheProgramsOwnBufferNeverWaits) {
  pctest::reset();
  // A loop that makes only neutral calls and tick reads, as a ring drain
  // does, keeps running in zero time.
  int left = 20000;
  pctest::run([&] {
    // Loops of bare tick reads, as in the Run tests below, do move time on; here each pass also
    // switches interrupts off and on.
    while (left > 0) {
      disable_interrupts();
      --left;
      enable_interrupts();
      bios_ticks();
    }
  });
  EXPECT_EQ(left, 0);
  EXPECT_EQ(pctest::now_ns(), 0u);
}

// An idle program's screen is shown at once, unless it was shown less than
// 5 ms ago: then when those 5 ms are up, if the program is still idle.
TEST(Idle, AScreenDrawnJustAfterAShowingIsShownWithinFiveMilliseconds) {
  pctest::reset();
  // Draws one character, then polls without end, so the stop condition is what ends the run. The
  // showings are a total, not a count for this run, which is why the callers pass before + 1, + 2
  // and + 3.
  auto draw_then_idle = [](int showings) {
    return pctest::run([] {
      video_write_char(0, 'x', 7, 1);
      for (;;) port_in(COM1 + LSR);
    }, [showings] { return pctest::presents() >= showings; });
  };
  int before = pctest::presents();
  draw_then_idle(before + 1);
  EXPECT_EQ(pctest::now_ns(), 0u);
  // The last showing was at 0 ns, so this drawing is held back until 5 ms.
  draw_then_idle(before + 2);
  EXPECT_EQ(pctest::now_ns(), 5'000'000u);
  pctest::advance_ns(100'000'000);
  // The clock now stands at 105 ms, 100 ms after the last showing, so the screen is shown without
  // any delay.
  draw_then_idle(before + 3);
  EXPECT_EQ(pctest::now_ns(), 105'000'000u);
}

TEST(Run, StopConditionAndTimeLimitEndTheRun) {
  pctest::reset();
  auto r = pctest::run([] {
    for (;;) bios_ticks();
  }, [] { return pctest::ticks() >= 3; });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.why, pctest::RunStopped::condition);
  EXPECT_EQ(pctest::ticks(), 3u);
  // The limit counts from the start of this run, not from reset: 3 ticks already passed plus 4
  // gives 7.
  r = pctest::run([] {
    for (;;) bios_ticks();
  }, nullptr, 4);
  EXPECT_EQ(r.why, pctest::RunStopped::time_limit);
  EXPECT_EQ(pctest::ticks(), 7u);
}

TEST(Run, RunStoppedBetweenCliAndStiLeavesInterruptsOnForTheNext) {
  pctest::reset();
  static int calls = 0;
  // Vector 0x0C is IRQ 4, the line of COM1. The handler empties the FIFO before the
  // end-of-interrupt write to port 0x20.
  set_vector(0x0C, [] {
    ++calls;
    while (port_in(COM1 + LSR) & 1) port_in(COM1);
    port_out(0x20, 0x20);
  });
  // A received byte interrupts only when all three are set: mask 0xEF clears bit 4 for IRQ 4, 0x0B
  // raises DTR, RTS and OUT2, and 0x01 enables the received-data interrupt.
  port_out(0x21, 0xEF);
  port_out(COM1 + 4, 0x0B);
  port_out(COM1 + 1, 0x01);
  pctest::run([] {
    // The time limit ends this run with interrupts still off. If that state carried over, the
    // handler would not run for the "z" sent next and calls would stay 0.
    disable_interrupts();
    for (;;) bios_ticks();
  }, nullptr, 2);
  pctest::peer(1).send("z");
  pctest::run([] {
    for (;;) bios_ticks();
  }, nullptr, 2);
  EXPECT_EQ(calls, 1);
}

// A handler's calls are fast calls, as the main line's are: entering it
// costs no full turn of its own at its first call (the lines' service, the
// idle check, the run's stop condition), once for every byte received.
TEST(Run, AnInterruptHandlerTakesNoTurnOfItsOwn) {
  pctest::reset();
  static int bytes = 0;
  set_vector(0x0C, [] {
    enable_interrupts();  // as the receive handler lets the timer in
    while (port_in(COM1 + LSR) & 1) {
      port_in(COM1);
      ++bytes;
    }
    port_out(0x20, 0x20);
  });
  port_out(0x21, 0xEF);
  port_out(COM1 + 4, 0x0B);
  port_out(COM1 + 1, 0x01);
  pctest::peer(1).send("abc");
  int turns_in_handler = 0;
  pctest::run([] {
    for (;;) bios_ticks();
  }, [&] {
    // The stop condition is checked once a turn, so a handler depth above zero here means that a
    // turn was taken inside the handler. It returns false throughout and leaves the two-tick limit
    // to end the run.
    if (pc::model::machine().handler_depth > 0) ++turns_in_handler;
    return false;
  }, 2);
  EXPECT_EQ(bytes, 3);
  EXPECT_EQ(turns_in_handler, 0);
}

// ---- Breaks and exit requests ---------------------------------------------------

TEST(Break, IsDeliveredThroughVector23AtTheNextCall) {
  pctest::reset();
  static int breaks = 0;
  set_vector(0x23, [] { ++breaks; });
  pctest::raise_break();
  pctest::raise_break();  // merged with the pending one
  EXPECT_EQ(breaks, 0);
  // Raising a break only marks it; the handler runs inside this call, once for both.
  auto r = pctest::run([] { bios_ticks(); });
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(breaks, 1);
}

TEST(Break, WithoutAHandlerEndsTheProgramAsDosWould) {
  pctest::reset();
  pctest::raise_break();
  auto r = pctest::run([] { bios_ticks(); });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
}

TEST(Break, ExitRequestEndsTheProgramFromTheMainLine) {
  pctest::reset();
  // The request is already pending when the run starts, so the first platform call does not return
  // to the program and the line that counts is not reached.
  pc::machine_request_exit();
  int after = 0;
  auto r = pctest::run([&] {
    uint16_t key;
    bios_key_status(&key);
    ++after;
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(after, 0);
}

// ---- The timed link ------------------------------------------------------------------

TEST(Link, BothDirectionsRunAtTheLineSpeedAndIndependently) {
  pctest::reset();
  // 0x83 sets the divisor latch bit, which turns the next two ports into the divisor: 115200 / 6 =
  // 19200 baud. Writing 0x03 clears the bit again; without that, the '1' and '2' below would go
  // into the divisor instead of onto the line.
  port_out(COM1 + 3, 0x83);
  port_out(COM1 + 0, 6);  // 19200 baud
  port_out(COM1 + 1, 0);
  port_out(COM1 + 3, 0x03);
  const uint64_t character = 520'833;
  pctest::peer(1).send("abc");
  port_out(COM1, '1');
  port_out(COM1, '2');
  // Each step of one character time moves one byte each way. Directions that shared the line would
  // need twice as long.
  pctest::advance_ns(character);
  EXPECT_EQ(pctest::peer(1).received(), pctest::Bytes({'1'}));
  EXPECT_EQ(pctest::uart_pending(COM1), 1u);
  pctest::advance_ns(character);
  EXPECT_EQ(pctest::peer(1).received(), pctest::Bytes({'1', '2'}));
  EXPECT_EQ(pctest::uart_pending(COM1), 2u);
  pctest::advance_ns(character);
  EXPECT_EQ(pctest::uart_pending(COM1), 3u);
}

TEST(Link, AnAnswerLeavesWhenTheQuestionHasArrived) {
  pctest::reset();
  // Answers from within the arrival callback, so the reply starts at one character time and is in
  // at two.
  pctest::peer(1).on_byte = [](uint8_t b) { pctest::peer(1).send(pctest::Bytes{uint8_t(b + 1)}); };
  port_out(COM1, 'A');
  uint8_t answer = 0;
  pctest::run([&] {
    while (!(port_in(COM1 + LSR) & 1)) {
    }
    answer = port_in(COM1);
  });
  EXPECT_EQ(answer, 'B');
  EXPECT_EQ(pctest::now_ns(), 2 * CHARACTER_9600_NS);
}

TEST(Link, BytesBeyondTheFifoStayOnTheLineAndNoneIsLost) {
  pctest::reset();
  std::string sent;
  for (int i = 0; i < 10000; ++i) sent += char('a' + i % 26);
  pctest::peer(1).send(sent);
  // Time enough for all 10000 bytes, yet only 4096 fit in the FIFO; the other 5904 wait at the far
  // end until reads make room.
  pctest::advance_ns(10001 * CHARACTER_9600_NS);
  EXPECT_EQ(pctest::uart_pending(COM1), 4096u);
  std::string got;
  pctest::run([&] {
    while (got.size() < sent.size()) {
      if (port_in(COM1 + LSR) & 1) got += char(port_in(COM1));
    }
  });
  EXPECT_EQ(got, sent);
}

TEST(Link, PeerCanBeReplacedByAnotherFarEnd) {
  // Holds a single byte: a second arrival before the first is fetched would replace it.
  struct Echo : pc::LinkPeer {
    uint8_t pending = 0;
    bool has = false;
    void on_byte(uint8_t byte, uint64_t) override {
      pending = byte;
      has = true;
    }
    bool next_byte(uint8_t* byte, uint64_t) override {
      if (!has) return false;
      *byte = pending;
      has = false;
      return true;
    }
  } echo;
  pctest::reset();
  pctest::attach_peer(1, &echo);
  port_out(COM1, 'e');
  uint8_t got = 0;
  pctest::run([&] {
    while (!(port_in(COM1 + LSR) & 1)) {
    }
    got = port_in(COM1);
  });
  EXPECT_EQ(got, 'e');
  // The scripted peer is no longer attached, so the byte went to echo alone.
  EXPECT_TRUE(pctest::peer(1).received().empty());
  pctest::reset();  // the far end goes before echo does
}
