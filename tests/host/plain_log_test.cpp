// The display without a terminal: screens as the model shows them, and the
// plain text lines that come out.
#include "platform/common/plain_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/output.h"
#include "console/screen.h"
#include "platform/model/machine.h"
#include "platform/testkit/pc_test.h"

namespace {

// A small screen that a test writes into like a teletype ('\n' as CR LF,
// the way the console shows a line end).
class Screen {
 public:
  Screen(int rows = 5, int columns = 20) : rows_(rows), columns_(columns) {
    // Rows lie MAX_COLUMNS cells apart however narrow the screen is, so the full model size is
    // allotted and at() finds a cell the same way for each size.
    cells_.assign(static_cast<size_t>(pc::MAX_ROWS * pc::MAX_COLUMNS), pc::Cell{' ', 7});
  }
  void write(const std::string& text) {
    for (unsigned char c : text) {
      if (c == '\n') {
        column_ = 0;
        line_feed();
      } else if (c == '\r') {
        column_ = 0;
      } else {
        at(row_, column_) = pc::Cell{c, 7};
        // Wraps as soon as the last column is filled, not at the next character: on a 20-column
        // screen, exactly 20 characters and then '\n' leave an empty row below them.
        if (++column_ == columns_) {
          column_ = 0;
          line_feed();
        }
      }
    }
    ++version_;
  }
  void clear() {
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < columns_; ++c) at(r, c) = pc::Cell{' ', 7};
    row_ = column_ = 0;
    ++version_;
  }
  void move(int row, int column) {
    row_ = row;
    column_ = column;
    ++version_;
  }
  pc::ScreenView view() const {
    return pc::ScreenView{cells_.data(), rows_, columns_, row_, column_, 0, 7, version_};
  }

 private:
  pc::Cell& at(int r, int c) { return cells_[static_cast<size_t>(r * pc::MAX_COLUMNS + c)]; }
  void line_feed() {
    if (++row_ < rows_) return;
    row_ = rows_ - 1;
    for (int r = 0; r + 1 < rows_; ++r)
      for (int c = 0; c < columns_; ++c) at(r, c) = at(r + 1, c);
    for (int c = 0; c < columns_; ++c) at(rows_ - 1, c) = pc::Cell{' ', 7};
  }
  std::vector<pc::Cell> cells_;
  int rows_, columns_;
  int row_ = 0, column_ = 0;
  uint64_t version_ = 1;
};

class PlainLogTest : public ::testing::Test {
 protected:
  void SetUp() override { out_ = std::tmpfile(); }
  void TearDown() override { std::fclose(out_); }
  // Gives all that was written since the test began, not just the latest part. Reading on to the
  // end of the file matters: C lets a stream go straight from reading to writing only there, and
  // the log may write more afterwards.
  std::string text() {
    std::fflush(out_);
    std::rewind(out_);
    std::string all;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out_)) > 0) all.append(buffer, n);
    return all;
  }
  std::FILE* out_ = nullptr;
};

TEST_F(PlainLogTest, RowsComeOutWhenTheCursorLeavesThemAndAtTheEnd) {
  Screen screen;
  host::PlainLog log(out_);
  // The first 20 characters end with the blank after 9600, so BAUD wraps to row 1 and the log
  // drops that blank. The cursor stays on row 3, which holds back hello.
  screen.write("USING COM1: AT 9600 BAUD\n\nhello");
  log.present(screen.view());
  EXPECT_EQ(text(), "USING COM1: AT 9600\nBAUD\n\n");
  screen.write(" world");
  log.present(screen.view());
  log.finish(screen.view());
  EXPECT_EQ(text(), "USING COM1: AT 9600\nBAUD\n\nhello world\n");
}

TEST_F(PlainLogTest, ScrolledRowsAreWrittenOnceEachInOrder) {
  Screen screen(4, 20);
  host::PlainLog log(out_);
  std::string expected;
  for (int i = 1; i <= 12; ++i) {
    screen.write("line " + std::to_string(i) + "\n");
    expected += "line " + std::to_string(i) + "\n";
    if (i % 2 == 0) log.present(screen.view());  // two lines between looks
  }
  log.finish(screen.view());
  EXPECT_EQ(text(), expected);
}

TEST_F(PlainLogTest, RowsThatScrolledOffUnwrittenAreNotLost) {
  Screen screen(4, 20);
  host::PlainLog log(out_);
  screen.write("a\nb\nc\n");
  log.present(screen.view());
  screen.write("partial");  // pending on the bottom row
  log.present(screen.view());
  // Three line ends are the most that four rows can take between looks here: partial is now on the
  // top row, and a fourth would have pushed it off.
  screen.write("\nd\ne\n");  // it scrolls up and, later, off
  log.present(screen.view());
  screen.write("f\ng\nh\n");
  log.present(screen.view());
  log.finish(screen.view());
  EXPECT_EQ(text(), "a\nb\nc\npartial\nd\ne\nf\ng\nh\n");
}

TEST_F(PlainLogTest, ClearedScreenKeepsItsPendingRowAndRunsOfEmptyLinesAreOne) {
  Screen screen(5, 20);
  host::PlainLog log(out_);
  screen.write("first\n\n\n\nprompt> ");
  log.present(screen.view());
  // Nothing of the prompt is left on the screen at the next look, so the log can write it only
  // from what it kept at the last one.
  screen.clear();
  screen.write("after\n");
  log.present(screen.view());
  log.finish(screen.view());
  EXPECT_EQ(text(), "first\n\nprompt>\nafter\n");
}

TEST_F(PlainLogTest, ADialogDrawnAtTheTopDoesNotRepeatTheScreen) {
  Screen screen(5, 20);
  host::PlainLog log(out_);
  screen.write("one\ntwo\nthree\nfour\n");
  log.present(screen.view());
  screen.move(0, 0);
  screen.write("EXIT (Y/N)?");
  screen.move(1, 0);
  log.present(screen.view());
  // The cursor passes back below two, three and four, which must not count as newly finished rows.
  screen.move(4, 0);
  log.present(screen.view());
  log.finish(screen.view());
  EXPECT_EQ(text(), "one\ntwo\nthree\nfour\nEXIT (Y/N)?\n");
}

TEST_F(PlainLogTest, GlyphsAreWrittenAsUtf8) {
  Screen screen(3, 10);
  host::PlainLog log(out_);
  screen.write("\xc4\xc4\xb3\x82\x01\n");
  log.finish(screen.view());
  EXPECT_EQ(text(), "\u2500\u2500\u2502\u00e9\u263a\n");
}

// On the modelled PC: a board that sends a hundred lines in one burst, with
// no showing of the screen in between (a USB board's burst), still has every
// line written once, in order.
TEST_F(PlainLogTest, ABurstOfMoreLinesThanTheScreenHoldsLosesNone) {
  pctest::reset();
  host::PlainLog log(out_, pc::machine_screen);
  pc::machine_set_display(&log);
  pctest::run([] {
    screen_init();
    for (int i = 1; i <= 100; ++i) con_printf(i == 50 ? "FLASH OK\n" : "line %d\n", i);
    con_printf("> ");
  });
  // Ends the pending prompt row, as finish does in the other tests, and without its trailing
  // blank; the text is read only after this.
  log.restore();
  std::string expected;
  for (int i = 1; i <= 100; ++i) expected += i == 50 ? "FLASH OK\n" : "line " + std::to_string(i) + "\n";
  EXPECT_EQ(text(), expected + ">\n");
}

}  // namespace
