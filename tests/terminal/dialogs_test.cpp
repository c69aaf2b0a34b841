// The hot-key dialogs: what they show in the top rows, where the cursor goes
// back to, what reaches the capture file, and leaving the program.
#include <sys/stat.h>

#include "terminal_fixture.h"

// Target output on row 5 so the cursor's return can be seen.
static void some_output() {
  TerminalTest::target().send("\n\n\n\n\nhello");
}

TEST_F(TerminalTest, ExitDialogAnsweredNoKeepsRunningWithTheCursorBack) {
  some_output();
  loop([] { return pctest::row_text(5) == "hello"; });
  pctest::key(keys::F1);
  pctest::key(keys::N);
  pctest::RunResult r = loop_for(20);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(pctest::row_text(1), "EXIT TARVIK (Y/N) ? n");
  EXPECT_EQ(pctest::cursor_row(), 5);
  EXPECT_EQ(pctest::cursor_column(), 5);
}

TEST_F(TerminalTest, ExitDialogPutsTheCursorOnTheDefaultAnswer) {
  pctest::key(keys::F1);
  loop([] { return pctest::row_text(1) == "EXIT TARVIK (Y/N) ? N"; }, 20);
  EXPECT_EQ(pctest::cursor_row(), 1);
  EXPECT_EQ(pctest::cursor_column(), 20);
}

TEST_F(TerminalTest, ExitDialogAnsweredYesSendsXoffAndExitsWithZero) {
  pctest::key(keys::ALT1);
  pctest::key(keys::Y);
  pctest::RunResult r = loop_for(40);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  ASSERT_FALSE(target().received().empty());
  EXPECT_EQ(target().received().back(), XOFF);
  EXPECT_EQ(pctest::vector(0x23), nullptr);  // the Ctrl-C vector given back
}

TEST_F(TerminalTest, SendFileDialogStartsASendAndShowsAMissingFile) {
  std::string path = dir.write("send.txt", "Q");
  pctest::key(keys::F2);
  type_line(path);
  loop([] { return wire_has(1); });
  EXPECT_EQ(wire(), "Q");
  EXPECT_EQ(pctest::row_text(1), "Input File: " + path);

  pctest::key(keys::F2);
  type_line(dir.path("missing.txt"));
  loop_for(40);
  EXPECT_EQ(pctest::row_text(2), "++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND");
}

TEST_F(TerminalTest, SendFileDialogWithAnEmptyNameDoesNothing) {
  pctest::key(keys::F2);
  pctest::key(keys::ENTER);
  loop_for(20);
  EXPECT_EQ(send_active, 0);
  EXPECT_EQ(pctest::row_text(1), "Input File:");
}

TEST_F(TerminalTest, CaptureDialogCapturesOnlyTargetOutput) {
  std::string path = dir.path("cap.txt");
  pctest::key(keys::F3);
  type_line(path);
  loop([] { return capture_on == 1; }, 40);
  ASSERT_EQ(capture_on, 1);
  target().send("data\n");
  loop_for(20);
  pctest::key(keys::F3);
  pctest::key(keys::Y);
  loop([] { return capture_on == 0; }, 40);
  EXPECT_EQ(pctest::row_text(1), "Quit output to file (Y/N) ? y");
  EXPECT_EQ(dir.read("cap.txt"), "data\r\n");
}

TEST_F(TerminalTest, CaptureDialogOnAnExistingFileAsksFirst) {
  std::string path = dir.write("old.txt", "keep");
  pctest::key(keys::F3);
  type_line(path);
  pctest::key(keys::N);
  loop_for(40);
  EXPECT_EQ(pctest::row_text(1), "Overwrite existing file (Y/N) ? n");
  EXPECT_EQ(capture_on, 0);
  EXPECT_EQ(dir.read("old.txt"), "keep");

  pctest::key(keys::F3);
  type_line(path);
  pctest::key(keys::Y);
  loop([] { return capture_on == 1; }, 40);
  EXPECT_EQ(capture_on, 1);
  EXPECT_EQ(dir.read("old.txt"), "");
}

struct RefusedName {
  const char* what;
  const char* shown;
};

class CaptureRefusal : public TerminalTest, public ::testing::WithParamInterface<RefusedName> {};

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
  type_line(name);
  loop_for(40);
  EXPECT_EQ(capture_on, 0);
  EXPECT_EQ(pctest::row_text(2), std::string("++++ TARVIK_CONSOLE ERROR : ") + GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CaptureRefusal,
    ::testing::Values(RefusedName{"read-only", "CAN'T OPEN READ ONLY FILE FOR WRITE ACCESS"},
                      RefusedName{"directory", "ACCESS TO FILE DENIED"},
                      RefusedName{"unwritable", "CAN'T CREATE FILE"}));

TEST_F(TerminalTest, DialogTextNeverReachesTheCaptureFile) {
  capture_file = dos_open(dir.path("cap.txt").c_str(), "w");
  capture_on = 1;
  pctest::key(keys::F1);
  pctest::key(keys::N);
  pctest::key(keys::F2);
  type_line(dir.path("missing.txt"));
  loop_for(40);
  EXPECT_EQ(capture_on, 1);
  dos_close(capture_file);
  capture_on = 0;
  EXPECT_EQ(dir.read("cap.txt"), "");
}
