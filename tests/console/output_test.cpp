// Formatted output, received bytes, the capture copy and the cursor
// sequences.
#include <string>

#include "console_fixture.h"

namespace {

// Lines of 20 characters (19 and an LF), told apart by their number.
std::string numbered_lines(size_t length) {
  std::string text;
  for (int line = 0; text.size() < length; line++) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "line %02d -----------\n", line);
    text += buffer;
  }
  return text.substr(0, length);
}

std::string as_dos_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

TEST_F(ConsoleTest, PrintfShowsEachLineFromTheLeftAndCapturesTheTextOnce) {
  start_capture();
  con_printf("a\nb");
  EXPECT_EQ(pctest::row_text(0), "a");
  EXPECT_EQ(pctest::row_text(1), "b");  // the CR brought the cursor back
  EXPECT_EQ(captured(), "a\r\nb");
}

TEST_F(ConsoleTest, PrintfFormatsItsArguments) {
  start_capture();
  con_printf("%s=%04X %d%%\n", "sum", 0xBEEFu, 42);
  EXPECT_EQ(pctest::row_text(0), "sum=BEEF 42%");
  EXPECT_EQ(captured(), "sum=BEEF 42%\r\n");
}

TEST_F(ConsoleTest, EchoStoresReceivedBytesAsTheyCame) {
  start_capture();
  for (uint8_t byte : pctest::Bytes{'o', 'k', '\r', '\n', 0x00, 'x', '\n'}) con_echo(byte);
  EXPECT_EQ(pctest::row_text(0), "ok");
  EXPECT_EQ(pctest::row_text(1), "x");
  // CR LF from the target is stored CR CR LF, a lone LF as CR LF, NUL not.
  EXPECT_EQ(captured(), "ok\r\r\nx\r\n");
}

TEST_F(ConsoleTest, EchoStoresEscapeSequencesButTheScreenActsOnThem) {
  start_capture();
  // ESC = row column: the target places the cursor on row 3, column 5.
  for (uint8_t byte : pctest::Bytes{0x1B, '=', 32 + 3, 32 + 5, 'Z'}) con_echo(byte);
  EXPECT_EQ(pctest::cell_char(3, 5), 'Z');
  EXPECT_EQ(pctest::row_text(0), "");
  EXPECT_EQ(captured(), std::string("\x1B=#%Z"));
}

TEST_F(ConsoleTest, CaptureOffLeavesTheFileUntouched) {
  start_capture();
  capture_on = 0;
  con_printf("not stored\n");
  con_echo('x');
  EXPECT_EQ(pctest::row_text(0), "not stored");
  EXPECT_EQ(captured(), "");
}

TEST_F(ConsoleTest, CaptureStartsAndStopsWithTheFlag) {
  start_capture();
  con_printf("one\n");
  capture_on = 0;
  con_printf("two\n");
  capture_on = 1;
  con_echo('3');
  EXPECT_EQ(captured(), "one\r\n3");
}

TEST_F(ConsoleTest, CaptureOnWithoutAFileOnlyShows) {
  capture_on = 1;
  con_printf("shown\n");
  con_echo('x');
  EXPECT_EQ(pctest::row_text(0), "shown");
  EXPECT_EQ(last_error, 0);
}

// Texts up to 255 characters are shown and stored whole; longer ones are
// cut at 255, on the screen and in the file alike.
TEST_F(ConsoleTest, PrintfKeepsAtMost255Characters) {
  const std::string longest = numbered_lines(255);  // 12 lines and 15 characters
  for (size_t length : {255u, 256u, 300u}) {
    SCOPED_TRACE(length);
    pctest::reset();
    screen_init();
    start_capture();
    con_printf("%s", numbered_lines(length).c_str());
    EXPECT_EQ(pctest::row_text(11), "line 11 -----------");
    EXPECT_EQ(pctest::row_text(12), "line 12 -------");
    EXPECT_EQ(pctest::row_text(13), "");
    EXPECT_EQ(captured(), as_dos_text(longest));
  }
}

TEST_F(ConsoleTest, ShortCaptureWriteSetsErrorFourAndOutputGoesOn) {
  start_capture();
  pctest::disk_space(10000);
  const std::string line(199, 'x');
  // The stream holds what it can; the shortfall shows once its buffer
  // has to reach the full disk.
  int calls = 0;
  while (last_error == 0 && calls < 200) {
    con_printf("%s\n", line.c_str());
    calls++;
  }
  EXPECT_EQ(last_error, 4);
  con_printf("after\n");
  EXPECT_EQ(pctest::row_text(23), "after");  // the LF scrolled it up a row
}

TEST_F(ConsoleTest, CaptureWriteReportsAShortWrite) {
  pctest::disk_space(1000);
  DosFile* full = dos_open(dir.path("full.txt").c_str(), "w");
  ASSERT_NE(full, nullptr);
  const std::string text(255, 'y');
  uint8_t result = 0;
  for (int i = 0; i < 200 && result == 0; i++) result = capture_write(full, text.c_str());
  EXPECT_EQ(result, 1);
  EXPECT_EQ(last_error, 4);
  dos_close(full);

  pctest::disk_space(-1);
  last_error = 0;
  DosFile* fine = dos_open(dir.path("fine.txt").c_str(), "w");
  EXPECT_EQ(capture_write(fine, "a\nb"), 0);
  EXPECT_EQ(capture_write(fine, ""), 0);
  dos_close(fine);
  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(dir.read("fine.txt"), "a\r\nb");
}

TEST_F(ConsoleTest, CursorSequencesReachTheScreenOnly) {
  start_capture();
  con_printf("abcdef");
  save_cursor();
  cursor_to(2, 0);
  con_printf("x");
  cursor_to(0, 2);
  clear_to_eol();
  restore_cursor();
  con_printf("!");
  EXPECT_EQ(pctest::row_text(0), "ab    !");
  EXPECT_EQ(pctest::row_text(2), "x");
  EXPECT_EQ(captured(), "abcdefx!");
}

TEST_F(ConsoleTest, CursorSequencesLeaveTheKeyboardAlone) {
  pctest::key(0x2E03, 0x04);  // Ctrl-C
  save_cursor();
  cursor_to(1, 1);
  clear_to_eol();
  restore_cursor();
  EXPECT_EQ(pctest::keys_waiting(), 1u);
  EXPECT_EQ(break_flag, 0);
}

// Keys typed while output is drawn are kept in order for the next key
// reads, an extended key with its Ctrl flag; only Ctrl-C acts at once.
TEST_F(ConsoleTest, KeysTypedDuringOutputAreKeptAndCtrlCActsAtOnce) {
  pctest::type("q");
  pctest::key(0x7300, 0x04);  // Ctrl-Left arrow
  con_printf("a long message\n");
  EXPECT_EQ(pctest::keys_waiting(), 0u);
  EXPECT_EQ(break_flag, 0);

  pctest::type("w\x03z");
  for (uint8_t byte : {'o', 'k', '!'}) con_echo(byte);
  EXPECT_EQ(break_flag, 1);
  EXPECT_NE(key_pressed(), 0);
  uint16_t codes[5] = {};
  run([&] {
    for (uint16_t& code : codes) code = key_get();
  });
  EXPECT_EQ(codes[0], 3);  // the break first, then the kept keys in order
  EXPECT_EQ(codes[1], 'q');
  EXPECT_EQ(codes[2], 0x51F);
  EXPECT_EQ(codes[3], 'w');
  EXPECT_EQ(codes[4], 'z');
  EXPECT_EQ(key_pressed(), 0);
}

// More keys than the watch keeps wait in the BIOS buffer: none is lost.
TEST_F(ConsoleTest, KeysBeyondWhatTheWatchKeepsWaitTheirTurn) {
  const std::string typed = "abcdefghijklmnopqrstuvwxyz";
  pctest::type(typed);
  for (int i = 0; i < 200; i++) con_echo('.');
  std::string read;
  run([&] {
    while (key_pressed()) read += char(key_read());
  });
  EXPECT_EQ(read, typed);
}

TEST_F(ConsoleTest, OutputTakesNoKeysWhileABreakIsPending) {
  pctest::type("\x03x");
  con_printf("abc");
  EXPECT_EQ(break_flag, 1);
  // The Ctrl-C was taken; from then on the watch consumes nothing.
  EXPECT_EQ(pctest::keys_waiting(), 1u);
  uint16_t codes[2] = {};
  run([&] {
    codes[0] = key_get();
    codes[1] = key_get();
  });
  EXPECT_EQ(codes[0], 3);
  EXPECT_EQ(codes[1], 'x');
}
