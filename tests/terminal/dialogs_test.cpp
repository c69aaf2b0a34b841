// The hot-key dialogs: what they show in the top rows, where the cursor goes
// back to, what reaches the capture file, and leaving the program. Keys are
// scheduled a few ticks apart, as a user types after seeing the prompt.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "terminal_fixture.h"

// Drives the hot-key dialogs as a user would: each test queues key presses at tick offsets, runs
// the terminal loop until a condition holds or a tick limit passes, and then checks screen rows,
// the bytes on the wire and the capture state. Dialogs draw from row 1 with errors in row 2, so
// target text that must stay visible is pushed lower, here to row 5 by five line feeds. The tick
// count from type_line is the base for later answers and loop limits. The last group repeats the
// dialogs with keys queued before any prompt is up.
TEST_F(TerminalTest, ExitDialogAnsweredNoKeepsRunningWithTheCursorBack) {
  target().send("\n\n\n\n\nhello");
  pctest::key(keys::F1, 0, 5);
  pctest::key(keys::N, 0, 10);
  pctest::RunResult r = loop_for(30);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(pctest::row_text(5), "hello");
  EXPECT_EQ(pctest::row_text(1), "EXIT TARVIK (Y/N) ? n");
  EXPECT_EQ(pctest::cursor_row(), 5);
  EXPECT_EQ(pctest::cursor_column(), 5);
}

// No answer is queued, so the loop stops with the question still open. The text up to the default
// N is 20 characters, columns 0 to 19, which puts the N and the cursor at column 20.
TEST_F(TerminalTest, ExitDialogPutsTheCursorOnTheDefaultAnswer) {
  pctest::key(keys::F1);
  loop([] { return pctest::row_text(1) == "EXIT TARVIK (Y/N) ? N"; }, 20);
  EXPECT_EQ(pctest::cursor_row(), 1);
  EXPECT_EQ(pctest::cursor_column(), 20);
}

TEST_F(TerminalTest, ExitDialogAnsweredYesSendsXoffAndExitsWithZero) {
  pctest::key(keys::ALT1);
  pctest::key(keys::Y, 0, 3);
  pctest::RunResult r = loop_for(40);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(transmitted(XOFF));
  EXPECT_EQ(pctest::vector(0x23), nullptr);  // the Ctrl-C vector given back
}

// One character is enough: the first byte of a file goes out without waiting for an echo, so the
// target need not answer.
TEST_F(TerminalTest, SendFileDialogStartsASend) {
  std::string path = dir.write("send.txt", "Q");
  pctest::key(keys::F2);
  type_line(path);
  loop([] { return wire_has(1); }, 400);
  EXPECT_EQ(wire(), "Q");
  EXPECT_EQ(pctest::row_text(1), "Input File: " + path);
}

TEST_F(TerminalTest, SendFileDialogShowsAMissingFile) {
  pctest::key(keys::F2);
  uint32_t done = type_line(dir.path("missing.txt"));
  loop_for(done + 5);
  EXPECT_EQ(pctest::row_text(2), "++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND");
  EXPECT_EQ(send_active, 0);
}

TEST_F(TerminalTest, SendFileDialogWithAnEmptyNameDoesNothing) {
  pctest::key(keys::F2);
  pctest::key(keys::ENTER, 0, 3);
  loop_for(20);
  EXPECT_EQ(send_active, 0);
  EXPECT_EQ(pctest::row_text(1), "Input File:");
}

// With capture off F3 asks for a file name; with it on, F3 asks whether to quit. The file must
// hold neither dialog, only the target's text, its line feed written as CR LF.
TEST_F(TerminalTest, CaptureDialogCapturesOnlyTargetOutput) {
  std::string path = dir.path("cap.txt");
  pctest::key(keys::F3);
  uint32_t t = type_line(path);
  target().send("");  // nothing yet
  // Data sent before capture is on would be shown but missing from the file, so the test waits for
  // the flag first.
  loop([] { return capture_on == 1; }, t + 10);
  ASSERT_EQ(capture_on, 1);
  target().send("data\n");
  loop_for(20);
  pctest::key(keys::F3);
  pctest::key(keys::Y, 0, 3);
  loop_for(10);
  EXPECT_EQ(capture_on, 0);
  EXPECT_EQ(pctest::row_text(1), "Quit output to file (Y/N) ? y");
  EXPECT_EQ(dir.read("cap.txt"), "data\r\n");
}

TEST_F(TerminalTest, CaptureDialogOnAnExistingFileAnsweredNoLeavesItAlone) {
  std::string path = dir.write("old.txt", "keep");
  pctest::key(keys::F3);
  uint32_t t = type_line(path);
  // Three ticks after the name is finished, so the overwrite question is already up.
  pctest::key(keys::N, 0, t + 3);
  loop_for(t + 10);
  EXPECT_EQ(pctest::row_text(1), "Overwrite existing file (Y/N) ? n");
  EXPECT_EQ(capture_on, 0);
  EXPECT_EQ(dir.read("old.txt"), "keep");
}

TEST_F(TerminalTest, CaptureDialogOnAnExistingFileAnsweredYesEmptiesIt) {
  std::string path = dir.write("old.txt", "keep");
  pctest::key(keys::F3);
  uint32_t t = type_line(path);
  pctest::key(keys::Y, 0, t + 3);
  loop_for(t + 10);
  EXPECT_EQ(capture_on, 1);
  EXPECT_EQ(dir.read("old.txt"), "");
}

struct RefusedName {
  const char* what;
  const char* shown;
};

// TerminalTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class CaptureRefusal : public TerminalTest, public ::testing::WithParamInterface<RefusedName> {};

// No overwrite answer is queued, so the read-only file has to be refused without one.
TEST_P(CaptureRefusal, ShowsTheErrorAndLeavesCaptureOff) {
  std::string what = GetParam().what;
  std::string name;
  if (what == "read-only") {
    name = dir.write("ro.txt", "x");
    chmod(name.c_str(), 0444);
  } else if (what == "directory") {
    name = dir.path();
  } else {
    // Reached by "unwritable": the folders in this path do not exist, so the file cannot be
    // created.
    name = dir.path("no/such/dir/cap.txt");
  }
  pctest::key(keys::F3);
  uint32_t t = type_line(name);
  loop_for(t + 10);
  EXPECT_EQ(capture_on, 0);
  EXPECT_EQ(pctest::row_text(2), std::string("++++ TARVIK_CONSOLE ERROR : ") + GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CaptureRefusal,
    ::testing::Values(RefusedName{"read-only", "CAN'T OPEN READ ONLY FILE FOR WRITE ACCESS"},
                      RefusedName{"directory", "ACCESS TO FILE DENIED"},
                      RefusedName{"unwritable", "CAN'T CREATE FILE"}),
    [](const ::testing::TestParamInfo<RefusedName>& info) {
      std::string name = info.param.what;
      // gtest accepts only letters, digits and underscores in a test name, so "read-only" becomes
      // "read_only".
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

#ifndef _WIN32  // /dev/null and FIFOs are the POSIX host's
// A capture thrown away, or piped into another program: no question is
// asked about a device or a FIFO, and what the target shows goes there.
TEST_F(TerminalTest, CaptureDialogTakesDevNullAndAFifoThatIsRead) {
  pctest::key(keys::F3);
  uint32_t t = type_line("/dev/null");
  loop([] { return capture_on == 1; }, t + 10);
  ASSERT_EQ(capture_on, 1) << pctest::row_text(2);
  // Closed directly, without the quit question, so that the next F3 asks for a name again.
  capture_close();

  std::string pipe = dir.path("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The reading end has to exist before the dialog opens the FIFO for writing. A blocking open
  // would wait here for a writer that comes only later.
  int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  pctest::key(keys::F3);
  t = type_line(pipe);
  loop([] { return capture_on == 1; }, t + 10);
  ASSERT_EQ(capture_on, 1) << pctest::row_text(2);
  target().send("piped\n");
  loop_for(20);
  capture_close();
  char got[32] = {};
  ssize_t n = read(reader, got, sizeof got);
  close(reader);
  // An empty pipe gives 0 or -1; both become an empty string, so the comparison fails instead of
  // using a negative size.
  EXPECT_EQ(std::string(got, n > 0 ? size_t(n) : 0), "piped\r\n");
}
#endif

// Covers a question, its answer, a prompt, a typed name and an error message. The typed name
// starts at tick 9, behind F2 at tick 6.
TEST_F(TerminalTest, DialogTextNeverReachesTheCaptureFile) {
  capture_into(dir.path("cap.txt"));
  pctest::key(keys::F1);
  pctest::key(keys::N, 0, 3);
  pctest::key(keys::F2, 0, 6);
  uint32_t t = type_line(dir.path("missing.txt"), 9);
  loop_for(t + 10);
  EXPECT_EQ(capture_on, 1);
  capture_close();
  EXPECT_EQ(dir.read("cap.txt"), "");
}

// Keys typed after a hot key belong to the dialog it opens, however fast
// they come: all in one moment (a paste, a fast typist, tmux send-keys),
// a tick apart, or while the target's output is being drawn.
enum class Typing { together, spread, during_output };

struct TypedAhead {
  const char* name;
  Typing typing;
};

class TypedAheadDialog : public TerminalTest, public ::testing::WithParamInterface<TypedAhead> {
 public:
  // Queues the keys as the parameter types them.
  static void type_keys(const std::vector<uint16_t>& keys) {
    Typing typing = GetParam().typing;
    // At about a millisecond a character this output lasts some 1.5 seconds, so keys due at tick 2
    // arrive in the middle of it.
    if (typing == Typing::during_output) target().send(std::string(1500, 'x'));
    uint32_t at = typing == Typing::during_output ? 2 : 0;
    for (uint16_t k : keys) {
      pctest::key(k, 0, at);
      // Spread keys fall on ticks 0, 1, 2 and so on; otherwise all share one tick, 0 or 2.
      if (typing == Typing::spread) ++at;
    }
  }
  static std::vector<uint16_t> hot_key_then(uint16_t hot_key, const std::string& text) {
    std::vector<uint16_t> keys{hot_key};
    for (char c : text) keys.push_back(keystroke(c));
    keys.push_back(keys::ENTER);
    return keys;
  }
};

TEST_P(TypedAheadDialog, ExitQuestionTakesTheY) {
  type_keys({keys::F1, keys::Y});
  pctest::RunResult r = loop_for(200);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(wire().find('y'), std::string::npos);
}

TEST_P(TypedAheadDialog, SendPromptTakesTheName) {
  std::string path = dir.write("send.txt", "Q");
  type_keys(hot_key_then(keys::F2, path));
  // send_active is also 0 before the send begins, so the byte on the wire is what shows that it
  // ran.
  loop([] { return send_active == 0 && wire_has(1); }, 400);
  EXPECT_EQ(wire(), "Q");
}

TEST_P(TypedAheadDialog, CapturePromptTakesTheName) {
  std::string path = dir.path("cap.txt");
  type_keys(hot_key_then(keys::F3, path));
  loop([] { return capture_on == 1; }, 400);
  EXPECT_EQ(capture_on, 1);
  EXPECT_EQ(wire(), "");
}

TEST_P(TypedAheadDialog, OverwriteQuestionTakesTheY) {
  std::string path = dir.write("old.txt", "keep");
  std::vector<uint16_t> keys = hot_key_then(keys::F3, path);
  // The local vector does not hide the namespace here, because a name before :: is looked up only
  // among namespaces and types.
  keys.push_back(keys::Y);
  type_keys(keys);
  loop([] { return capture_on == 1; }, 400);
  EXPECT_EQ(capture_on, 1);
  EXPECT_EQ(dir.read("old.txt"), "");
  EXPECT_EQ(wire(), "");
}

// The question takes exactly one key: y ends the capture, and the a behind it goes to the target.
TEST_P(TypedAheadDialog, QuitQuestionTakesTheYAndTheTerminalTheRest) {
  capture_into(dir.path("cap.txt"));
  type_keys({keys::F3, keys::Y, keystroke('a')});
  loop([] { return wire_has(1); }, 400);
  EXPECT_EQ(capture_on, 0);
  EXPECT_EQ(wire(), "a");
}

INSTANTIATE_TEST_SUITE_P(Typing, TypedAheadDialog,
                         ::testing::Values(TypedAhead{"together", Typing::together},
                                           TypedAhead{"spread", Typing::spread},
                                           TypedAhead{"during_output", Typing::during_output}),
                         [](const ::testing::TestParamInfo<TypedAhead>& info) { return info.param.name; });
