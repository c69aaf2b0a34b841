// The reset played on the modem lines before the boot: its edges at their
// times on the in-process link, all of it before the wake-up byte, and a
// board that a previous start left in its utilities booted fresh by it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "loader/boot.h"
#include "platform/model/machine.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "shared/shared.h"
#include "sim_board.h"
#include "support/started_line.h"
#include "support/temp_dir.h"

namespace {

constexpr uint64_t MS = 1'000'000;

// A far end that notes every change of the modem lines and every byte, with
// the virtual time it came at.
struct Recorder : pc::LinkPeer {
  struct Event {
    uint64_t at_ns;
    bool dtr, rts;
    int byte;  // -1: a change of the lines
  };
  std::vector<Event> events;
  bool dtr = false, rts = false;  // as a line is before the program raises them
  void on_byte(uint8_t byte, uint64_t now_ns) override { events.push_back({now_ns, false, false, byte}); }
  bool next_byte(uint8_t*, uint64_t) override { return false; }
  void on_line(uint32_t, bool new_dtr, bool new_rts) override {
    if (new_dtr == dtr && new_rts == rts) return;
    dtr = new_dtr;
    rts = new_rts;
    events.push_back({pctest::now_ns(), dtr, rts, -1});
  }
};

// Notes when the reset began, as the host's external reset runs then.
struct NotingHook : pc::ResetHook {
  uint64_t at_ns = 0;
  size_t events_before = 0;
  Recorder* recorder = nullptr;
  void reset_begins() override {
    at_ns = pctest::now_ns();
    events_before = recorder->events.size();
  }
};

pc::ResetPlan plan_of(std::initializer_list<pc::ResetStep> steps) {
  pc::ResetPlan plan;
  for (const pc::ResetStep& step : steps) plan.steps[plan.count++] = step;
  return plan;
}

TEST(ResetOnTheLine, EdgesComeAtTheirTimesAndTheWakeByteAfterTheLastHold) {
  pctest::reset();
  Recorder far_end;
  NotingHook hook;
  hook.recorder = &far_end;
  pctest::attach_peer(1, &far_end);
  // DTR off with RTS on for 50 ms, both off for 20 ms, DTR on for 100 ms.
  pc::ResetPlan plan = plan_of({{false, true, 50}, {false, false, 20}, {true, false, 100}});
  plan.hook = &hook;
  pc::machine_set_reset(1, &plan);
  start_line_as_startup_does();
  // The program raised both lines; the hook came then, before any step,
  // and the program went on only once the reset was over.
  uint64_t raised = hook.at_ns;
  EXPECT_EQ(hook.events_before, 1u);
  EXPECT_EQ(pctest::now_ns(), raised + 170 * MS);
  pctest::RunResult r = pctest::run([] { serial_put(0x00); }, nullptr, 100);
  ASSERT_FALSE(r.stopped);
  pctest::advance_ns(5 * MS);

  const std::vector<Recorder::Event>& e = far_end.events;
  ASSERT_EQ(e.size(), 6u);
  struct Expected {
    uint64_t at_ns;
    bool dtr, rts;
  };
  const Expected lines[] = {{raised, true, true},
                            {raised, false, true},
                            {raised + 50 * MS, false, false},
                            {raised + 70 * MS, true, false},
                            {raised + 170 * MS, true, true}};
  for (size_t i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].byte, -1);
    EXPECT_EQ(e[i].at_ns, lines[i].at_ns);
    EXPECT_EQ(e[i].dtr, lines[i].dtr);
    EXPECT_EQ(e[i].rts, lines[i].rts);
  }
  // The wake-up byte left once the lines were the program's again: it
  // arrives one character time (at 9600 baud) after the last edge.
  EXPECT_EQ(e[5].byte, 0x00);
  EXPECT_EQ(e[5].at_ns, raised + 170 * MS + pc::character_ns(9600));
}

TEST(ResetOnTheLine, WithoutAPlanTheLinesRiseOnceAndTheByteGoesAtOnce) {
  pctest::reset();
  Recorder far_end;
  pctest::attach_peer(1, &far_end);
  start_line_as_startup_does();
  uint64_t raised = pctest::now_ns();
  ASSERT_FALSE(pctest::run([] { serial_put(0x00); }, nullptr, 100).stopped);
  pctest::advance_ns(5 * MS);
  ASSERT_EQ(far_end.events.size(), 2u);
  EXPECT_EQ(far_end.events[1].byte, 0x00);
  EXPECT_EQ(far_end.events[1].at_ns, raised + pc::character_ns(9600));
}

// What the board says while it is reset is noise, not the answer to the
// wake-up byte.
struct NoisyBoard : Recorder {
  bool noise_due = false;
  bool answer_due = false;
  void on_line(uint32_t bits, bool new_dtr, bool new_rts) override {
    bool dropped = dtr && !new_dtr;
    Recorder::on_line(bits, new_dtr, new_rts);
    if (dropped) noise_due = true;
  }
  void on_byte(uint8_t byte, uint64_t now_ns) override {
    Recorder::on_byte(byte, now_ns);
    answer_due = byte == 0x00;
  }
  // The noise comes by itself, the answer when asked.
  uint64_t next_event_ns() override { return noise_due ? pctest::now_ns() : pc::NEVER; }
  bool next_byte(uint8_t* byte, uint64_t) override {
    if (noise_due) {
      noise_due = false;
      *byte = 0xE5;
      return true;
    }
    if (!answer_due) return false;
    answer_due = false;
    *byte = 0x12;
    return true;
  }
};

TEST(ResetOnTheLine, WhatTheBoardSaysDuringTheResetIsDropped) {
  pctest::reset();
  NoisyBoard board;
  pctest::attach_peer(1, &board);
  pc::ResetPlan plan = plan_of({{false, true, 10}, {true, true, 10}});
  pc::machine_set_reset(1, &plan);
  start_line_as_startup_does();
  uint8_t id = 0;
  ASSERT_FALSE(pctest::run([&] {
                 serial_flush();
                 serial_put(0x00);
                 while (!serial_wait()) {
                 }
                 id = serial_get();
               },
                           nullptr, 100)
                   .stopped);
  EXPECT_EQ(id, 0x12);
}

class BoardReset : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"BOOT", "FLASH"})
      std::filesystem::copy_file(std::string(TARVIK_BINARY_DIR) + "/" + name, dir.path(name));
  }

  // A start of the program on a fresh PC against the board, which lives on
  // between starts as a real one does; gives the boot's result.
  uint16_t start(board::SimBoard& board, const pc::ResetPlan* plan) {
    pctest::reset();
    pctest::attach_peer(1, &board);
    pc::machine_set_reset(1, plan);
    start_line_as_startup_does();
    std::string prefix = dir.path() + "/";
    std::strcpy(program_dir, prefix.c_str());
    uint16_t result = 0xEEEE;
    EXPECT_FALSE(pctest::run([&] { result = boot_target(); }, nullptr, 20000).stopped);
    return result;
  }

  TempDir dir;
};

TEST_F(BoardReset, ABoardLeftInItsUtilitiesIsBootedFreshByTheResetAlone) {
  board::SimBoard board{board::BoardConfig{}};
  ASSERT_EQ(start(board, nullptr), 0);
  ASSERT_EQ(board.stage(), board::SimBoard::Stage::utilities);
  // The program left; the board runs its utilities on. A start without a
  // reset does not reach its bootstrap loader.
  EXPECT_NE(start(board, nullptr), 0);

  // A DTR pulse, as a board wired to DTR takes it, then time to come up:
  // longer, all told, than the time-out of the answer to the wake-up byte,
  // which counts from after the reset.
  pc::ResetPlan pulse = plan_of({{false, true, 400}, {true, true, 600}});
  EXPECT_EQ(start(board, &pulse), 0);
  EXPECT_EQ(board.stage(), board::SimBoard::Stage::utilities);
  // Its memory survived the reset: the utilities were only checked.
  EXPECT_EQ(pctest::row_text(0).find("Loading"), std::string::npos) << pctest::row_text(0);
}

}  // namespace
