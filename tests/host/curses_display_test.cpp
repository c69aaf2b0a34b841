// The full-screen display on a terminal of a given size: a pty stands in
// for it, and the test counts how often the display refreshes it.
#include "platform/posix/curses_display.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <curses.h>

#include <atomic>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string status_now = "COM1 57600 8N1";
std::string status_for(int) { return status_now; }

// Standard input and output on the slave of a pty of the given size for the
// test's length; what the display writes is read off the master and dropped.
class PtyTerminal {
 public:
  PtyTerminal(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &size) == 0;
    if (!ok_) return;
    saved_in_ = dup(0);
    saved_out_ = dup(1);
    dup2(slave_, 0);
    dup2(slave_, 1);
    setenv("TERM", "xterm", 1);
    drain_ = std::thread([this] {
      char buffer[4096];
      while (!stop_) {
        if (read(master_, buffer, sizeof buffer) <= 0) return;
      }
    });
  }
  ~PtyTerminal() {
    if (!ok_) return;
    std::fflush(stdout);
    dup2(saved_in_, 0);
    dup2(saved_out_, 1);
    close(saved_in_);
    close(saved_out_);
    stop_ = true;
    close(slave_);
    close(master_);  // ends the drain's read
    drain_.join();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  int master_ = -1, slave_ = -1, saved_in_ = -1, saved_out_ = -1;
  std::atomic<bool> stop_{false};
  std::thread drain_;
};

struct SizeCase {
  int rows;
  bool status_row;
};

// What the terminal shows on one of its rows, as curses has it.
std::string shown_row(int row) {
  char text[256] = "";
  mvinnstr(row, 0, text, COLS);
  std::string line = text;
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

void PrintTo(const SizeCase& size, std::ostream* out) { *out << "80x" << size.rows; }

class CursesDisplaySizes : public ::testing::TestWithParam<SizeCase> {};

// Each wait, before and after, asks the display for what the host changed;
// with nothing changed it refreshes nothing, whether or not the terminal has
// a row for the status line, and a new status is drawn only where it has.
TEST_P(CursesDisplaySizes, RefreshesOnlyForChanges) {
  const SizeCase size = GetParam();
  PtyTerminal terminal(size.rows, 80);
  ASSERT_TRUE(terminal.ok());
  std::vector<pc::Cell> cells(pc::MAX_ROWS * pc::MAX_COLUMNS, pc::Cell{' ', 7});
  pc::ScreenView screen{cells.data(), 25, 80, 0, 0, 6, 7, 1};
  status_now = "COM1 57600 8N1";
  uint64_t after_first, after_waits, after_status, after_screen;
  {
    posix::CursesDisplay display;
    ASSERT_TRUE(display.start());
    display.set_status_source(status_for);
    display.present(screen);
    after_first = display.refreshes();
    for (int wait = 0; wait < 100; ++wait) {
      display.present_host_changes(screen);
      display.present(screen);
    }
    after_waits = display.refreshes();
    status_now = "COM1 57600 8N1  capture on";
    display.present_host_changes(screen);
    display.present_host_changes(screen);
    after_status = display.refreshes();
    cells[0] = pc::Cell{'A', 7};
    ++screen.version;
    display.present(screen);
    display.present(screen);
    after_screen = display.refreshes();
  }
  EXPECT_EQ(after_first, 1u);
  EXPECT_EQ(after_waits, after_first);
  EXPECT_EQ(after_status, after_waits + (size.status_row ? 1u : 0u));
  EXPECT_EQ(after_screen, after_status + 1);
}

INSTANTIATE_TEST_SUITE_P(Terminal, CursesDisplaySizes,
                         ::testing::Values(SizeCase{24, true}, SizeCase{25, true}, SizeCase{26, true}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return "Rows" + std::to_string(info.param.rows);
                         });

// A terminal with fewer rows than the screen and its status line shows the
// rows around the cursor, so the row being written is always in view, and
// the status line below them; one too small to work in asks to be made
// larger.
TEST(CursesDisplayWindow, ShortTerminalShowsTheRowsAroundTheCursor) {
  std::vector<pc::Cell> cells(pc::MAX_ROWS * pc::MAX_COLUMNS, pc::Cell{' ', 7});
  for (int row = 0; row < 25; ++row) {
    std::string label = "row " + std::to_string(row);
    for (size_t i = 0; i < label.size(); ++i)
      cells[row * pc::MAX_COLUMNS + static_cast<int>(i)] = pc::Cell{static_cast<uint8_t>(label[i]), 7};
  }
  pc::ScreenView screen{cells.data(), 25, 80, 24, 0, 6, 7, 1};
  status_now = "COM1 57600 8N1";
  // Each present as (first row shown, last row of the screen shown, the
  // status row, the cursor's row); read with the test's own output away.
  struct Seen {
    std::string first, last, status, cursor;
  };
  auto seen = [](int last_row) {
    int y = -1, x = -1;
    getyx(stdscr, y, x);
    (void)x;
    return Seen{shown_row(0), shown_row(last_row), shown_row(last_row + 1), shown_row(y)};
  };
  struct Step {
    int cursor_row;
    const char* first_shown;
    const char* last_shown;
  } steps[] = {
      {24, "row 2", "row 24"},  // output at the bottom: its row is the last one shown
      {10, "row 2", "row 24"},  // a row already in view moves nothing
      {1, "row 1", "row 23"},   // a dialog at the top brings it into view
      {0, "row 0", "row 22"},
      {24, "row 2", "row 24"},  // and back
  };
  std::vector<Seen> at_24;
  std::string at_9, at_79;
  Seen at_10, at_40;
  {
    PtyTerminal terminal(24, 80);
    ASSERT_TRUE(terminal.ok());
    posix::CursesDisplay display;
    ASSERT_TRUE(display.start());
    display.set_status_source(status_for);
    for (const Step& step : steps) {
      screen.cursor_row = step.cursor_row;
      ++screen.version;
      display.present(screen);
      at_24.push_back(seen(22));
    }
    resize_term(9, 80);
    display.present(screen);
    at_9 = shown_row(0);
    resize_term(10, 80);
    display.present(screen);
    at_10 = seen(8);
    resize_term(40, 79);
    display.present(screen);
    at_79 = shown_row(0);
    resize_term(40, 80);
    display.present(screen);
    at_40 = seen(24);
  }
  for (size_t i = 0; i < at_24.size(); ++i) {
    const Step& step = steps[i];
    EXPECT_EQ(at_24[i].first, step.first_shown) << "cursor on row " << step.cursor_row;
    EXPECT_EQ(at_24[i].last, step.last_shown) << "cursor on row " << step.cursor_row;
    EXPECT_EQ(at_24[i].status, "COM1 57600 8N1") << "cursor on row " << step.cursor_row;
    EXPECT_EQ(at_24[i].cursor, "row " + std::to_string(step.cursor_row));
  }
  EXPECT_EQ(at_9, "Please make the terminal at least 80x10 (it is 80x9).");
  EXPECT_EQ(at_10.first, "row 16");
  EXPECT_EQ(at_10.last, "row 24");
  EXPECT_EQ(at_10.status, "COM1 57600 8N1");
  EXPECT_EQ(at_79, "Please make the terminal at least 80x10 (it is 79x40).");
  EXPECT_EQ(at_40.first, "row 0");
  EXPECT_EQ(at_40.last, "row 24");
  EXPECT_EQ(at_40.status, "COM1 57600 8N1");
}

// Each PC attribute shows in its own colours, the pair given to curses when
// a cell first needs it: on the first screen, on a later one, and for a
// cell whose attribute another cell already brought.
TEST(CursesDisplayColours, CellsShowTheirAttributesColours) {
  std::vector<pc::Cell> cells(pc::MAX_ROWS * pc::MAX_COLUMNS, pc::Cell{' ', 7});
  cells[0] = pc::Cell{'A', 0x1E};  // yellow on blue (bold for the bright half)
  cells[1] = pc::Cell{'B', 0x4F};  // white on red
  pc::ScreenView screen{cells.data(), 25, 80, 0, 0, 6, 7, 1};
  struct Colours {
    short foreground = -1, background = -1;
    bool bold = false;
  };
  auto colours_at = [](int column) {
    cchar_t cell;
    mvin_wch(0, column, &cell);
    wchar_t text[CCHARW_MAX + 1];
    attr_t attrs = 0;
    short pair = 0;
    getcchar(&cell, text, &attrs, &pair, nullptr);
    Colours seen;
    pair_content(pair, &seen.foreground, &seen.background);
    seen.bold = (attrs & A_BOLD) != 0;
    return seen;
  };
  std::vector<Colours> first, later;
  {
    PtyTerminal terminal(26, 80);
    ASSERT_TRUE(terminal.ok());
    posix::CursesDisplay display;
    ASSERT_TRUE(display.start());
    ASSERT_TRUE(has_colors());
    display.present(screen);
    first = {colours_at(0), colours_at(1)};
    cells[2] = pc::Cell{'C', 0x1E};
    cells[3] = pc::Cell{'D', 0x20};  // black on green, new on this screen
    ++screen.version;
    display.present(screen);
    later = {colours_at(0), colours_at(2), colours_at(3)};
  }
  EXPECT_EQ(first[0].foreground, COLOR_YELLOW);
  EXPECT_EQ(first[0].background, COLOR_BLUE);
  EXPECT_TRUE(first[0].bold);
  EXPECT_EQ(first[1].foreground, COLOR_WHITE);
  EXPECT_EQ(first[1].background, COLOR_RED);
  for (const Colours& c : {later[0], later[1]}) {
    EXPECT_EQ(c.foreground, COLOR_YELLOW);
    EXPECT_EQ(c.background, COLOR_BLUE);
  }
  EXPECT_EQ(later[2].foreground, COLOR_BLACK);
  EXPECT_EQ(later[2].background, COLOR_GREEN);
  EXPECT_FALSE(later[2].bold);
}

}  // namespace
