// A script's wait for a text: found in what the board answers, never in
// the board's echo of what the script typed; a time-out ends the script
// with its own status.
#include <string.h>

#include "shared/shared.h"
#include "terminal_fixture.h"

namespace {

// How the board echoes what it gets: not at all, each byte as it comes, or
// the whole line once the CR has come (as a board that edits the line).
enum Echo { NONE, EACH, LINE };

struct WaitCase {
  const char* name;
  Echo echo;
  const char* answer;  // what it sends after a CR
  const char* script;
  bool times_out;
};
void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

class ScriptWait : public TerminalTest, public ::testing::WithParamInterface<WaitCase> {
 protected:
  void run_script(const std::string& text) {
    std::string path = dir.write("run.scr", text);
    strcpy(script_path, path.c_str());
    script_requested = 1;
  }
  static std::string screen() {
    std::string s;
    for (int r = 0; r < 25; r++) s += pctest::row_text(r) + "|";
    return s;
  }
};

TEST_P(ScriptWait, FindsTheAnswerOnly) {
  const WaitCase& c = GetParam();
  std::string line;
  target().on_byte = [c, line](uint8_t b) mutable {
    line += char(b);
    if (c.echo == EACH) target().send(pctest::Bytes{b});
    if (b != '\r') return;
    if (c.echo == LINE) target().send(line);
    line.clear();
    target().send(c.answer);
  };
  run_script(c.script);
  uint32_t start = pctest::ticks();
  pctest::RunResult r = loop([] { return script_requested == 0; }, 400);
  if (!c.times_out) {
    // The answer came while the typing line waited for quiet, before the
    // wait began: it is found all the same, at once.
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(pctest::ticks() - start, 40u);
    return;
  }
  ASSERT_FALSE(r.exited);
  EXPECT_EQ(run_status, EXIT_WAIT);
  EXPECT_EQ(script_failed, 1);
  EXPECT_NE(screen().find("|++++ ERROR: NO \"FLASH OK\" FROM TARGET WITHIN 20 TICKS!|"), std::string::npos)
      << screen();
  EXPECT_GT(pctest::ticks() - start, 20u);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, ScriptWait,
    ::testing::Values(
        WaitCase{"EchoingBoard", EACH, "\r\nFLASH OK\r\n", "1: \"flashr\"\n90?\"FLASH OK\"\n1: exit\n", false},
        WaitCase{"SilentTyping", NONE, "FLASH OK\r\n", "1: \"flashr\"\n90?\"FLASH OK\"\n1: exit\n", false},
        WaitCase{"LineEcho", LINE, "\nFLASH OK\r\n", "1: \"flashr\"\n90?\"FLASH OK\"\n1: exit\n", false},
        WaitCase{"WordAfterSeparators", EACH, "ready FLASH\r\n", "1: R\n90?: FLASH\n1: exit\n", false},
        // The board echoes the very text waited for, then refuses it.
        WaitCase{"OnlyTheEcho", EACH, "\r\nUNKNOWN COMMAND\r\n",
                 "1: \"FLASH OKr\"\n20?\"FLASH OK\"\n1: exit\n", true},
        WaitCase{"OnlyTheLineEcho", LINE, "\nUNKNOWN COMMAND\r\n",
                 "0: \"FLASH OKr\"\n20?\"FLASH OK\"\n1: exit\n", true},
        // One answer satisfies one wait: the second waits for another.
        WaitCase{"OneAnswerTwoWaits", EACH, "FLASH OK\r\n",
                 "1: R\n90?\"FLASH OK\"\n20?\"FLASH OK\"\n1: exit\n", true}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// The time-out counts from the wait's start: output that does not hold the
// text does not push it back, as it pushes back a delay of quiet.
TEST_F(ScriptWait, OutputDoesNotPushTheTimeOutBack) {
  target().send(std::string(3000, 'x'));  // about three seconds at 9600
  std::string script = "20?\"FLASH OK\"\n";
  run_script(script);
  uint32_t start = pctest::ticks();
  loop([] { return script_requested == 0; }, 400);
  EXPECT_EQ(run_status, EXIT_WAIT);
  EXPECT_LT(pctest::ticks() - start, 30u);
}

TEST_F(ScriptWait, ScriptExitAfterAFailedBootEndsWithTheBootsStatus) {
  run_failed(EXIT_BOOT);
  run_script("0: exit\n");
  pctest::RunResult r = loop_for(50);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, EXIT_BOOT);
}

}  // namespace
