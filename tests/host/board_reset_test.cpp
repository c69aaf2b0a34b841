// The reset of the board as the environment sets it: the sequence's text
// and the steps it gives, the settings of each port, what is said when it
// cannot be played, and the external command with its failures and its
// time limit.
#include "platform/common/board_reset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

// A step of the plan in a form that can be compared and printed, so that EXPECT_EQ works on whole
// vectors of them.
struct Step {
  bool dtr, rts;
  uint32_t hold_ms;
  bool operator==(const Step& o) const { return dtr == o.dtr && rts == o.rts && hold_ms == o.hold_ms; }
};
// Found by googletest when a comparison fails; a step with DTR off, RTS on and a hold of 50 prints
// as {-DTR,RTS,50}.
std::ostream& operator<<(std::ostream& out, const Step& s) {
  return out << "{" << (s.dtr ? "DTR" : "-DTR") << "," << (s.rts ? "RTS" : "-RTS") << "," << s.hold_ms << "}";
}

// Takes only the first count entries, so an empty plan gives an empty vector.
std::vector<Step> steps_of(const pc::ResetPlan& plan) {
  std::vector<Step> steps;
  for (size_t i = 0; i < plan.count; i++) steps.push_back({plan.steps[i].dtr, plan.steps[i].rts, plan.steps[i].hold_ms});
  return steps;
}

struct SequenceCase {
  std::string text;
  std::vector<Step> steps;
};

// Level changes gather until a pause closes the step. In "-dtr,rts,50,dtr" the first two items and
// the 50 make {off, on, 50}; the last dtr has no pause after it and becomes a step with hold 0.
// Case and blanks around items do not matter, an empty item is skipped, and 10000 is the longest
// pause accepted.
TEST(ResetSequence, TextGivesTheLevelsAndTheirHolds) {
  const SequenceCase cases[] = {
      // The lines start as the program raised them: both on.
      {"-dtr,rts,50,dtr", {{false, true, 50}, {true, true, 0}}},
      {"-dtr,100,dtr,200", {{false, true, 100}, {true, true, 200}}},
      {" -DTR , -Rts ,20, +dtr,10 ,rts", {{false, false, 20}, {true, false, 10}, {true, true, 0}}},
      // A pause at the start holds the raised lines; pauses in a row add up.
      {"100,-dtr,50,50", {{true, true, 100}, {false, true, 100}}},
      {"-dtr,,0,dtr", {{false, true, 0}, {true, true, 0}}},
      {"-rts", {{true, false, 0}}},
      {"10000", {{true, true, 10000}}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.text);
    pc::ResetPlan plan;
    std::string problem;
    ASSERT_TRUE(host::parse_reset_sequence(c.text, &plan, &problem)) << problem;
    EXPECT_EQ(steps_of(plan), c.steps);
  }
}

TEST(ResetSequence, TextThatIsNoSequenceIsRefusedWithTheItem) {
  std::string many;
  // Every round has a level change and a pause, so 33 of them pass the limit of 32 steps.
  for (int i = 0; i < 33; i++) many += "-dtr,1,dtr,";
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {"-dtr,x,dtr", "'x' is not"},  {"dtr;50", "'dtr;50' is not"}, {"10001", "'10001' is not"},
      {"-50", "'-50' is not"},       {"dsr", "'dsr' is not"},
      {many, "more than 32 steps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    pc::ResetPlan plan;
    std::string problem;
    EXPECT_FALSE(host::parse_reset_sequence(c.text, &plan, &problem));
    // Only a part of the message is compared, enough to show which item was refused.
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    // Nothing of a refused text may remain to be played, even where its first items were good, as
    // in "-dtr,x,dtr".
    EXPECT_EQ(plan.count, 0u);
  }
}

// Stands for the process's environment. It is shared by the tests below, so each sets it anew
// before use.
std::map<std::string, std::string> environment;
// An unset name gives null and an empty setting gives "", a difference the port settings depend
// on. The pointer is into the map and holds only until the environment is changed.
const char* lookup(const char* name) {
  auto it = environment.find(name);
  return it == environment.end() ? nullptr : it->second.c_str();
}
// Collects the messages, each with its port number in front; a test clears it before it counts
// them.
std::vector<std::string> said;
void say(int com, const std::string& text) { said.push_back(std::to_string(com) + ": " + text); }

// Port 1 has no setting of its own and takes the common one, port 2 has its own, and port 3 has an
// empty one.
TEST(BoardReset, EachPortTakesItsOwnSettingElseTheCommonOne) {
  environment = {{"TARVIK_RESET", "-dtr,10,dtr"}, {"TARVIK_RESET2", "-rts,20,rts"}, {"TARVIK_RESET3", ""}};
  said.clear();
  host::BoardReset* com1 = host::BoardReset::from_environment(1, "/dev/ttyUSB0", lookup, nullptr, say);
  host::BoardReset* com2 = host::BoardReset::from_environment(2, "/dev/ttyUSB1", lookup, nullptr, say);
  // An empty numbered setting turns the common one off for its port.
  EXPECT_EQ(host::BoardReset::from_environment(3, "/dev/ttyUSB2", lookup, nullptr, say), nullptr);
  ASSERT_NE(com1, nullptr);
  ASSERT_NE(com2, nullptr);
  EXPECT_EQ(steps_of(*com1->plan()), (std::vector<Step>{{false, true, 10}, {true, true, 0}}));
  EXPECT_EQ(steps_of(*com2->plan()), (std::vector<Step>{{true, false, 20}, {true, true, 0}}));
  // The plan's hook leads back to the object that owns the plan.
  EXPECT_EQ(com1->plan()->hook, com1);
  EXPECT_TRUE(said.empty());

  environment = {};
  EXPECT_EQ(host::BoardReset::from_environment(1, "/dev/ttyUSB0", lookup, nullptr, say), nullptr);
  // The caller owns what from_environment returns.
  delete com1;
  delete com2;
}

// Both bad settings are reported, in this order, while the object is made. It is still returned,
// but with no steps to play.
TEST(BoardReset, ASettingThatCannotBeUsedIsSaidAtOnce) {
  environment = {{"TARVIK_RESET1", "-dtr,soon,dtr"}, {"TARVIK_RESET_TIMEOUT", "0"}};
  said.clear();
  host::BoardReset* reset = host::BoardReset::from_environment(1, "/dev/ttyUSB0", lookup, nullptr, say);
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->plan()->count, 0u);
  // Ends the test here if a message is missing, before the entries are read.
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], "1: COM1 TARVIK_RESET1: 'soon' is not dtr, -dtr, rts, -rts or a pause of up to 10000 ms; "
                     "the board is not reset");
  EXPECT_NE(said[1].find("TARVIK_RESET_TIMEOUT: '0' is not 1 to 600 seconds"), std::string::npos) << said[1];
  delete reset;
}

TEST(BoardReset, ALineWithoutModemLinesIsSaidAndItsStepsAreNotPlayed) {
  environment = {{"TARVIK_RESET", "-dtr,100,dtr"}};
  said.clear();
  // The function passed here gives the reason why the lines cannot be driven. Its answer is
  // reported only at reset_begins, which also empties the plan.
  host::BoardReset* reset = host::BoardReset::from_environment(
      1, "/dev/pts/4", lookup, [] { return std::string("the device has no modem lines (a pty has none)"); }, say);
  ASSERT_NE(reset, nullptr);
  EXPECT_TRUE(said.empty());  // only once the program uses the port
  reset->reset_begins();
  EXPECT_EQ(reset->plan()->count, 0u);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "1: COM1 TARVIK_RESET not played: the device has no modem lines (a pty has none); "
                     "reset the board by hand");
  delete reset;
}

TEST(ResetCommand, RunsWithThePortInItsEnvironmentAndNoInput) {
  TempDir dir;
  std::string out = dir.path("out");
  // With no input, read meets the end at once and leaves line empty, hence the []. If it waited
  // for input instead, the limit of 5 seconds would end the command.
  host::CommandOutcome outcome = host::run_reset_command(
      "read line; echo \"$TARVIK_RESET_PORT $TARVIK_RESET_DEVICE [$line]\" > '" + out + "'", 5, 2, "/dev/ttyUSB1");
  EXPECT_TRUE(outcome.ok) << outcome.problem;
  EXPECT_EQ(dir.read("out"), "COM2 /dev/ttyUSB1 []\n");
}

// The first command writes to both streams, and the later line, from stderr, is the one quoted. $$
// is the shell itself, so the last command ends by a signal and has no exit status.
TEST(ResetCommand, AFailureIsSaidWithTheLastLineItWrote) {
  const struct {
    std::string command;
    std::string problem;
  } cases[] = {
      {"echo starting; echo 'no hub 1-1' >&2; exit 3", "exit status 3: no hub 1-1"},
      {"exit 1", "exit status 1"},
      {"no-such-reset-tool-here", "exit status 127 (command not found?): "},
      {"kill -9 $$", "ended by signal 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    host::CommandOutcome outcome = host::run_reset_command(c.command, 5, 1, "/dev/ttyUSB0");
    EXPECT_FALSE(outcome.ok);
    // Compares the beginning only, since the shell's own wording follows the status 127.
    EXPECT_EQ(outcome.problem.rfind(c.problem, 0), 0u) << outcome.problem;
  }
}

// The limit is 1 s, the background child would make its file at 1.5 s, and the foreground sleep
// would last 30 s. The upper bound of 2.5 s shows that the call does not wait for that sleep.
TEST(ResetCommand, OneThatOutlivesItsTimeIsEndedWithWhatItStarted) {
  TempDir dir;
  std::string mark = dir.path("late");
  auto start = std::chrono::steady_clock::now();
  host::CommandOutcome outcome =
      host::run_reset_command("echo waiting; (sleep 1.5; touch '" + mark + "') & sleep 30", 1, 1, "/dev/ttyUSB0");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.problem, "timed out after 1 s, ended: waiting");
  EXPECT_GE(seconds, 1.0);
  EXPECT_LT(seconds, 2.5);
  // The child it left in the background went with it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(dir.exists("late"));
}

}  // namespace
