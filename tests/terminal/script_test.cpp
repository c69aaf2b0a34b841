// Script files: quiet-tick delays, texts, the commands, and where a script
// ends.
#include <string.h>
#include <unistd.h>

#include "startup/options.h"
#include "terminal_fixture.h"

class ScriptTest : public TerminalTest {
 protected:
  void run_script(const std::string& text) {
    std::string path = dir.write("run.scr", text);
    ASSERT_LT(path.size(), sizeof script_path);
    strcpy(script_path, path.c_str());
    script_requested = 1;
  }
  // The tick at which each byte reached the target.
  void record_times() {
    target().on_byte = [this](uint8_t) { times.push_back(pctest::ticks()); };
  }
  std::vector<uint32_t> times;
};

TEST_F(ScriptTest, ExitAfterTheDelayOfQuietTicks) {
  run_script("10: exit\n");
  uint32_t start = pctest::ticks();
  pctest::RunResult r = loop_for(100);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_GE(pctest::ticks() - start, 11u);
  EXPECT_TRUE(transmitted(XOFF));
}

TEST_F(ScriptTest, ExitInCapitalsIsTheSameCommand) {
  run_script("0:EXIT\n");
  EXPECT_TRUE(loop_for(50).exited);
}

TEST_F(ScriptTest, TextCharactersEachWaitForTheDelay) {
  run_script("5: \"ab\"\n");
  record_times();
  uint32_t start = pctest::ticks();
  loop([] { return wire_has(2); }, 100);
  ASSERT_EQ(wire(), "ab");
  EXPECT_GE(times[0] - start, 6u);
  EXPECT_GE(times[1] - times[0], 6u);
}

TEST_F(ScriptTest, TargetOutputHoldsTheScript) {
  run_script("5: \"a\"\n");
  for (int i = 0; i < 10; ++i) target().send("x");  // about 10 ms of output
  record_times();
  loop([] { return wire_has(1); }, 100);
  loop_for(3);
  EXPECT_EQ(wire(), "a");
}

struct TextCase {
  const char* line;
  const char* sent;
};

class ScriptText : public ScriptTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ScriptText, SendsWhatTheTextSays) {
  run_script(GetParam().line);
  loop_for(200);
  EXPECT_EQ(wire(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptText,
    ::testing::Values(TextCase{"1: \"dir\" ignored\n", "di\r"},
                      TextCase{"1: \"\"\n1: \"x\"\n", "x"},
                      TextCase{"1: \"ab\n", "ab\n"},
                      TextCase{"1: hello\n", "hello"},
                      TextCase{"1: \"a b:c\"\n", "a b:c"},
                      TextCase{"1: \"exit\"\n", "exit"},  // texts are never commands
                      TextCase{"1: R\n", "\r"},
                      TextCase{"1: ?\"ab\"\n", "?"},  // a wait needs the ? right after the number
                      TextCase{"1: \"a\"\n\n1: \"b\"\n", "a"},         // an empty line ends it
                      TextCase{"1: \"a\"\n; note\n1: \"b\"\n", "a"},  // so does a comment
                      TextCase{"1:\n1: \"z\"\n", "z"}),               // a line that only waits
    [](const ::testing::TestParamInfo<TextCase>& info) { return "line" + std::to_string(info.index); });

TEST_F(ScriptTest, AHundredCharacterLineIsReadAsTwoLines) {
  std::string text = "1: \"" + std::string(74, 'a') + "\"" + std::string(21, 'b') + "\n";
  run_script(text);
  loop_for(400);
  // The first 79 characters are a line; the other 21 do not begin with a
  // number, which ends the script.
  EXPECT_EQ(wire(), std::string(74, 'a'));
  EXPECT_EQ(script_active, 0);
}

TEST_F(ScriptTest, OutpTwiceStartsThenEndsCapture) {
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  run_script("1: outp cap.txt\n1: \"q\"\n30: outp cap.txt\n");
  echo_everything();
  loop([] { return script_active == 0 && script_requested == 0; }, 200);
  EXPECT_EQ(capture_on, 0);
  EXPECT_EQ(dir.read("cap.txt"), "q");
}

TEST_F(ScriptTest, DnldNameIsCutAtTheColon) {
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  dir.write("A", "k");
  run_script("1: dnld A:\\X.TXT\n");
  echo_everything();
  loop([] { return wire_has(1); }, 100);
  EXPECT_EQ(wire(), "k");
}

TEST_F(ScriptTest, DnldOfAMissingFileIsNamedAndTheScriptGoesOn) {
  run_script("1: dnld nosuchfile.txt\n1: \"x\"\n");
  loop([] { return wire_has(1); }, 100);
  EXPECT_EQ(pctest::row_text(1), "++++ FILE: nosuchfile.txt");
  EXPECT_EQ(pctest::row_text(2), "++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND");
  EXPECT_EQ(wire(), "x");
  EXPECT_EQ(run_status, EXIT_CONFIG);  // the run did not do what it was written for
  EXPECT_EQ(run_hopeless, 0);
}

TEST_F(ScriptTest, MissingScriptIsNamedOnceAndTheTerminalWorks) {
  strcpy(script_path, dir.path("none.scr").c_str());
  script_requested = 1;
  loop_for(20);
  EXPECT_EQ(pctest::row_text(1), "++++ FILE: " + dir.path("none.scr"));
  EXPECT_EQ(pctest::row_text(2), "++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND");
  EXPECT_EQ(pctest::row_text(3), "");
  EXPECT_EQ(script_requested, 0);
  EXPECT_EQ(script_failed, 1);
  EXPECT_EQ(run_status, EXIT_CONFIG);
  pctest::type("k");
  loop([] { return wire_has(1); }, 20);
  EXPECT_EQ(wire(), "k");
}

TEST_F(ScriptTest, KeysAndTheOtherHotKeysAreDiscardedWhileItRuns) {
  run_script("40: \"x\"\n");
  type_later("abc", 2);
  pctest::key(keys::F2, 0, 6);
  pctest::key(keys::F3, 0, 7);
  loop([] { return wire_has(1); }, 100);
  EXPECT_EQ(wire(), "x");
  EXPECT_EQ(pctest::row_text(1), "");  // no dialog
}

// The exit hot key is the way out of a running script, also while the
// script sends a file: y leaves as it does without a script, any other
// answer lets the script go on.
struct ExitDuringScript {
  const char* name;
  const char* script;
  uint16_t hot_key;
  uint16_t answer;
};
void PrintTo(const ExitDuringScript& c, std::ostream* out) {
  *out << c.name;
}
class ExitDialogDuringScript : public ScriptTest, public ::testing::WithParamInterface<ExitDuringScript> {};

TEST_P(ExitDialogDuringScript, YesLeavesAndNoLetsTheScriptGoOn) {
  const ExitDuringScript c = GetParam();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  dir.write("f.txt", "AB");
  run_script(c.script);
  loop([] { return wire_has(1); }, 100);  // the script is under way
  ASSERT_EQ(script_active, 1);
  pctest::key(c.hot_key, 0, 2);
  pctest::key(c.answer, 0, 6);
  pctest::RunResult r = loop([] { return wire().find('z') != std::string::npos; }, 200);
  EXPECT_EQ(pctest::row_text(1).substr(0, 20), "EXIT TARVIK (Y/N) ? ");
  if (c.answer == keys::Y) {
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(transmitted(0x13));  // XOFF, as leaving always sends
    EXPECT_EQ(wire().find('z'), std::string::npos);
  } else {
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(wire().back(), 'z');  // the script's next line
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ExitDialogDuringScript,
    ::testing::Values(ExitDuringScript{"F1 y", "1: \"a\"\n20: \"z\"\n", keys::F1, keys::Y},
                      ExitDuringScript{"Alt-1 y", "1: \"a\"\n20: \"z\"\n", keys::ALT1, keys::Y},
                      ExitDuringScript{"F1 n", "1: \"a\"\n20: \"z\"\n", keys::F1, keys::N},
                      ExitDuringScript{"F1 y during dnld", "1: dnld f.txt\n300: \"z\"\n", keys::F1, keys::Y},
                      ExitDuringScript{"Alt-1 n during dnld", "1: dnld f.txt\n1: \"z\"\n", keys::ALT1, keys::N}));

TEST_F(ScriptTest, KeysDuringAScriptedDownloadKeepItsPacing) {
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  dir.write("f.txt", "AB");
  run_script("1: dnld f.txt\n300: \"x\"\n");
  loop([] { return wire_has(1); }, 100);
  type_later("z", 1);
  loop_for(10);
  EXPECT_EQ(wire(), "A");  // B still waits for A's echo; z is discarded
  target().send("A");
  loop([] { return wire_has(2); }, 40);
  EXPECT_EQ(wire(), "AB");
}

TEST_F(ScriptTest, DelayThatCanNeverPassEndsTheScript) {
  run_script("65535: \"x\"\n");
  loop_for(20);
  EXPECT_EQ(script_active, 0);
  pctest::type("k");
  loop([] { return wire_has(1); }, 20);
  EXPECT_EQ(wire(), "k");
}

// An XOFF in a scripted download holds the display, and with it every turn
// of the script; typed keys are discarded, but a typed XON releases the
// hold, so the user is never locked out.
TEST_F(ScriptTest, TypedXonReleasesAHoldThatAScriptedFileSet) {
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  dir.write("f.txt", "A\x13" "B");
  run_script("1: dnld f.txt\n20: \"z\"\n");
  echo_everything();
  loop([] { return wire_has(2) && receive_held == 1; }, 100);
  loop_for(60);  // B's echo waits behind the hold, and so does the script
  EXPECT_EQ(wire(), "AB");
  EXPECT_EQ(receive_held, 1);
  pctest::key(keys::CTRL_Q, 0, 1);
  loop([] { return wire_has(3); }, 200);
  EXPECT_EQ(receive_held, 0);
  EXPECT_EQ(wire(), "ABz");  // the XON itself never goes to the target
}
