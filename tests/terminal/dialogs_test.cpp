// The hot-key dialogs: what they show in the top rows, where the cursor goes
// back to, what reaches the capture file, and leaving the program. Keys are
// scheduled a few ticks apart, as a user types after seeing the prompt.
#include <sys/stat.h>

#include "terminal_fixture.h"

// The five line ends put "hello" on row 5, clear of the top rows the dialog writes to, and leave
// the cursor at column 5. Position 5,5 differs from the dialog's own 1,20, so the test notices a
// cursor that was not put back. The answer is echoed as typed, a small n over the capital default.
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

// No answer is typed, so the loop stops with the dialog still open. The prompt up to and including
// the blank after the question mark is 20 characters long, which puts the default N at column 20,
// counted from 0.
TEST_F(TerminalTest, ExitDialogPutsTheCursorOnTheDefaultAnswer) {
  pctest::key(keys::F1);
  loop([] { return pctest::row_text(1) == "EXIT TARVIK (Y/N) ? N"; }, 20);
  EXPECT_EQ(pctest::cursor_row(), 1);
  EXPECT_EQ(pctest::cursor_column(), 20);
}

// Opens the dialog with the other hot key, ALT1 in place of F1. XOFF asks the target to stop
// sending before the program lets go of the line.
TEST_F(TerminalTest, ExitDialogAnsweredYesSendsXoffAndExitsWithZero) {
  pctest::key(keys::ALT1);
  pctest::key(keys::Y, 0, 3);
  pctest::RunResult r = loop_for(40);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(transmitted(XOFF));
  EXPECT_EQ(pctest::vector(0x23), nullptr);  // the Ctrl-C vector given back
}

// Waits for the byte on the wire, not for a fixed time, as sending goes on in the terminal loop
// after the dialog has closed. The typed name must still stand behind the prompt.
TEST_F(TerminalTest, SendFileDialogStartsASend) {
  std::string path = dir.write("send.txt", "Q");
  pctest::key(keys::F2);
  type_line(path);
  loop([] { return wire_has(1); }, 400);
  EXPECT_EQ(wire(), "Q");
  EXPECT_EQ(pctest::row_text(1), "Input File: " + path);
}

// type_line returns the tick its typing is done, and the extra ticks give the loop time to show
// the error, one row below the prompt.
TEST_F(TerminalTest, SendFileDialogShowsAMissingFile) {
  pctest::key(keys::F2);
  uint32_t done = type_line(dir.path("missing.txt"));
  loop_for(done + 5);
  EXPECT_EQ(pctest::row_text(2), "++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND");
  EXPECT_EQ(send_active, 0);
}

// An empty name cancels the dialog without an error. The expected prompt has no blank at its end
// because row_text cuts trailing blanks.
TEST_F(TerminalTest, SendFileDialogWithAnEmptyNameDoesNothing) {
  pctest::key(keys::F2);
  pctest::key(keys::ENTER, 0, 3);
  loop_for(20);
  EXPECT_EQ(send_active, 0);
  EXPECT_EQ(pctest::row_text(1), "Input File:");
}

TEST_F(TerminalTest, CaptureDialogCapturesOnlyTargetOutput) {
  std::string path = dir.path("cap.txt");
  pctest::key(keys::F3);
  uint32_t t = type_line(path);
  target().send("");  // nothing yet
  // The data may be sent only once capture is on; sent earlier, it could reach the screen before
  // the file is open and be missing from it.
  loop([] { return capture_on == 1; }, t + 10);
  ASSERT_EQ(capture_on, 1);
  target().send("data\n");
  loop_for(20);
  pctest::key(keys::F3);
  pctest::key(keys::Y, 0, 3);
  loop_for(10);
  EXPECT_EQ(capture_on, 0);
  EXPECT_EQ(pctest::row_text(1), "Quit output to file (Y/N) ? y");
  // The target's line feed is stored as carriage return and line feed, and neither the prompt nor
  // the answer of the closing dialog is in the file.
  EXPECT_EQ(dir.read("cap.txt"), "data\r\n");
}

// The question has to come before the file is opened for writing, since that would empty it and
// "keep" would be lost whatever the answer. The N is scheduled after the name is complete, or it
// would become part of the name.
TEST_F(TerminalTest, CaptureDialogOnAnExistingFileAnsweredNoLeavesItAlone) {
  std::string path = dir.write("old.txt", "keep");
  pctest::key(keys::F3);
  uint32_t t = type_line(path);
  pctest::key(keys::N, 0, t + 3);
  loop_for(t + 10);
  EXPECT_EQ(pctest::row_text(1), "Overwrite existing file (Y/N) ? n");
  EXPECT_EQ(capture_on, 0);
  EXPECT_EQ(dir.read("old.txt"), "keep");
}

// The file is already empty while capture is still on, so the old text goes when the file is
// opened, not when it is closed.
TEST_F(TerminalTest, CaptureDialogOnAnExistingFileAnsweredYesEmptiesIt) {
  std::string path = dir.write("old.txt", "keep");
  pctest::key(keys::F3);
  uint32_t t = type_line(path);
  pctest::key(keys::Y, 0, t + 3);
  loop_for(t + 10);
  EXPECT_EQ(capture_on, 1);
  EXPECT_EQ(dir.read("old.txt"), "");
}

// The first field selects how the test prepares the path and also names the test; the second is
// the error text expected after the common prefix.
struct RefusedName {
  const char* what;
  const char* shown;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from TerminalTest.
class CaptureRefusal : public TerminalTest, public ::testing::WithParamInterface<RefusedName> {};

// No answer key is scheduled, so even for the read-only file, which exists, the error must appear
// without the overwrite question being answered.
TEST_P(CaptureRefusal, ShowsTheErrorAndLeavesCaptureOff) {
  std::string what = GetParam().what;
  std::string name;
  if (what == "read-only") {
    name = dir.write("ro.txt", "x");
    chmod(name.c_str(), 0444);
  } else if (what == "directory") {
    name = dir.path();
  } else {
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
      // googletest allows only letters, digits and underscores in a test name, so "read-only"
      // becomes "read_only".
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// Capture is switched on directly, without its dialog, so it is on for both dialogs that follow,
// including the error line for the missing file.
TEST_F(TerminalTest, DialogTextNeverReachesTheCaptureFile) {
  capture_into(dir.path("cap.txt"));
  pctest::key(keys::F1);
  pctest::key(keys::N, 0, 3);
  pctest::key(keys::F2, 0, 6);
  uint32_t t = type_line(dir.path("missing.txt"), 9);
  loop_for(t + 10);
  EXPECT_EQ(capture_on, 1);
  // Closed before reading, so that text still held in a buffer would show up; otherwise an empty
  // file would prove nothing.
  capture_close();
  EXPECT_EQ(dir.read("cap.txt"), "");
}
