// The full-screen display on a terminal of a given size: a pty stands in
// for the terminal, and what the display writes to it is read off the
// master into libvterm, an independent terminal emulator, so the tests see
// what a user would see.
#include "platform/posix/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/cp437.h"

namespace {

std::string status_now = "COM1 57600 8N1";
std::string status_for(int) { return status_now; }

// The slave of a pty of the given size for the display, TERM and LANG as
// given for the test's length; the master's bytes go into a libvterm screen
// of the same size.
class VtermTerminal {
 public:
  VtermTerminal(int rows, int columns, const char* term = "xterm-256color", const char* lang = "C.UTF-8")
      : rows_(rows), columns_(columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &size) == 0;
    if (!ok_) return;
    save_env("TERM", term);
    save_env("LANG", lang);
    save_env("LC_ALL", nullptr);
    save_env("LC_CTYPE", nullptr);
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<VtermTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) self->other_screen_ = value->boolean;
        return 1;
      };
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermTerminal() {
    if (!ok_) return;
    close(slave_);
    close(master_);
    vterm_free(vt_);
    for (auto it = env_.rbegin(); it != env_.rend(); ++it) {
      if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
      else unsetenv(it->name.c_str());
    }
  }
  bool ok() const { return ok_; }

  // Reads what the display has written so far into the emulator.
  void take(const posix::TerminalDisplay& display) {
    char buffer[4096];
    while (read_ < display.bytes_written()) {
      pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 5000) != 1) break;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      vterm_input_write(vt_, buffer, static_cast<size_t>(n));
      read_ += static_cast<uint64_t>(n);
    }
  }
  // Starts the display with the test's status line, shows the screen and
  // reads what it wrote; false when the display does not start.
  bool show_first(posix::TerminalDisplay& display, const pc::ScreenView& screen) {
    if (!display.start()) return false;
    display.set_status_source(status_for);
    display.present(screen);
    take(display);
    return true;
  }
  // Reads whatever is there now, without waiting.
  void take_some() {
    char buffer[512];
    pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, 0) != 1) return;
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      vterm_input_write(vt_, buffer, static_cast<size_t>(n));
      read_ += static_cast<uint64_t>(n);
    }
  }
  void resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
    vterm_set_size(vt_, rows, columns);
    rows_ = rows;
    columns_ = columns;
  }

  // A row's text, UTF-8, trailing blanks cut.
  std::string row(int r) const {
    std::string text;
    for (int c = 0; c < columns_; ++c) {
      VTermScreenCell cell = at(r, c);
      char bytes[4];
      uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
      text.append(bytes, host::utf8_encode(ch, bytes));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  VTermScreenCell at(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
    return cell;
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool cursor_visible() const { return cursor_visible_; }
  bool other_screen() const { return other_screen_; }
  int slave() const { return slave_; }

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  void save_env(const char* name, const char* value) {
    const char* old = std::getenv(name);
    env_.push_back(Saved{name, old ? old : "", old != nullptr});
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  bool ok_ = false;
  int rows_, columns_;
  int master_ = -1, slave_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  uint64_t read_ = 0;
  bool cursor_visible_ = true;
  bool other_screen_ = false;
  std::vector<Saved> env_;
};

std::vector<pc::Cell> blank_cells() { return std::vector<pc::Cell>(pc::MAX_ROWS * pc::MAX_COLUMNS, pc::Cell{' ', 7}); }

void write_text(std::vector<pc::Cell>& cells, int row, int column, const std::string& text, uint8_t attribute = 7) {
  for (size_t i = 0; i < text.size(); ++i)
    cells[static_cast<size_t>(row * pc::MAX_COLUMNS + column) + i] = pc::Cell{static_cast<uint8_t>(text[i]), attribute};
}

struct SizeCase {
  int rows;
};

void PrintTo(const SizeCase& size, std::ostream* out) { *out << "80x" << size.rows; }

class TerminalDisplaySizes : public ::testing::TestWithParam<SizeCase> {};

// Each wait, before and after, asks the display for what the host changed;
// with nothing changed it writes nothing, whether or not the terminal has a
// row for the status line below the screen, and a new status is written.
TEST_P(TerminalDisplaySizes, WritesOnlyForChanges) {
  const int rows = GetParam().rows;
  VtermTerminal terminal(rows, 80);
  ASSERT_TRUE(terminal.ok());
  std::vector<pc::Cell> cells = blank_cells();
  write_text(cells, 24, 0, "last row");
  pc::ScreenView screen{cells.data(), 25, 80, 24, 8, 6, 7, 1};
  status_now = "COM1 57600 8N1";
  uint64_t after_first, after_waits, after_status, after_screen;
  std::string status_row, last_row, first_row;
  {
    posix::TerminalDisplay display(terminal.slave());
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
    write_text(cells, 24, 9, "and more");
    ++screen.version;
    display.present(screen);
    display.present(screen);
    after_screen = display.refreshes();
    terminal.take(display);
    status_row = terminal.row(rows - 1);
    last_row = terminal.row(rows - 2);
    EXPECT_EQ(terminal.cursor().row, rows - 2);
    EXPECT_EQ(terminal.cursor().col, 8);
  }
  EXPECT_EQ(after_first, 1u);
  EXPECT_EQ(after_waits, after_first);
  EXPECT_EQ(after_status, after_waits + 1);
  EXPECT_EQ(after_screen, after_status + 1);
  EXPECT_EQ(status_row, "COM1 57600 8N1  capture on");
  EXPECT_EQ(last_row, "last row and more");
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalDisplaySizes, ::testing::Values(SizeCase{24}, SizeCase{25}, SizeCase{26}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return "Rows" + std::to_string(info.param.rows);
                         });

// A terminal with fewer rows than the screen and its status line shows the
// rows around the cursor, so the row being written is always in view, and
// the status line below them; one too small to work in asks to be made
// larger.
TEST(TerminalDisplayWindow, ShortTerminalShowsTheRowsAroundTheCursor) {
  std::vector<pc::Cell> cells = blank_cells();
  for (int row = 0; row < 25; ++row) write_text(cells, row, 0, "row " + std::to_string(row));
  pc::ScreenView screen{cells.data(), 25, 80, 24, 0, 6, 7, 1};
  status_now = "COM1 57600 8N1";
  struct Seen {
    std::string first, last, status, cursor;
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
  VtermTerminal terminal(24, 80);
  ASSERT_TRUE(terminal.ok());
  auto seen = [&terminal](int last_row) {
    return Seen{terminal.row(0), terminal.row(last_row), terminal.row(last_row + 1),
                terminal.row(terminal.cursor().row)};
  };
  std::vector<Seen> at_24;
  std::string at_9, at_79;
  Seen at_10, at_40;
  {
    posix::TerminalDisplay display(terminal.slave());
    ASSERT_TRUE(display.start());
    display.set_status_source(status_for);
    for (const Step& step : steps) {
      screen.cursor_row = step.cursor_row;
      ++screen.version;
      display.present(screen);
      terminal.take(display);
      at_24.push_back(seen(22));
    }
    auto resized = [&](int rows, int columns) {
      terminal.resize(rows, columns);
      display.note_resize();
      display.present(screen);
      terminal.take(display);
    };
    resized(9, 80);
    at_9 = terminal.row(0);
    resized(10, 80);
    at_10 = seen(8);
    resized(40, 79);
    at_79 = terminal.row(0);
    resized(40, 80);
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

// Each PC attribute shows in its colours: with 16 colours the bright ones
// as colours 8 to 15, with 8 the bright half as bold; a black background
// is the terminal's own, and light grey on it its plain text. On the first
// screen and on a later one.
TEST(TerminalDisplayColours, CellsShowTheirAttributesColours) {
  struct Expect {
    uint8_t attribute;
    int foreground, background;  // -1: the terminal's default
    bool bold;
  };
  struct Case {
    const char* term;
    std::vector<Expect> expect;
  } cases[] = {
      {"xterm-256color",
       {{0x1E, 11, 4, false}, {0x4F, 15, 1, false}, {0x07, -1, -1, false}, {0x20, 0, 2, false},
        {0x0F, 15, -1, false}, {0x02, 2, -1, false}, {0x17, 7, 4, false}}},
      {"xterm",
       {{0x1E, 3, 4, true}, {0x4F, 7, 1, true}, {0x07, -1, -1, false}, {0x20, 0, 2, false},
        {0x0F, -1, -1, true}, {0x02, 2, -1, false}, {0x17, 7, 4, false}}},
  };
  auto colour = [](const VTermColor& c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return -1;
    return VTERM_COLOR_IS_INDEXED(&c) ? static_cast<int>(c.indexed.idx) : -2;
  };
  for (const Case& test : cases) {
    VtermTerminal terminal(26, 80, test.term);
    ASSERT_TRUE(terminal.ok());
    std::vector<pc::Cell> cells = blank_cells();
    pc::ScreenView screen{cells.data(), 25, 80, 0, 0, 6, 7, 1};
    posix::TerminalDisplay display(terminal.slave());
    ASSERT_TRUE(display.start());
    for (int later = 0; later < 2; ++later) {
      for (size_t i = 0; i < test.expect.size(); ++i)
        cells[static_cast<size_t>(later * pc::MAX_COLUMNS) + i] = pc::Cell{'A', test.expect[i].attribute};
      ++screen.version;
      display.present(screen);
      terminal.take(display);
      for (size_t i = 0; i < test.expect.size(); ++i) {
        const Expect& e = test.expect[i];
        VTermScreenCell cell = terminal.at(later, static_cast<int>(i));
        SCOPED_TRACE(std::string(test.term) + " attribute " + std::to_string(e.attribute) + " row " +
                     std::to_string(later));
        EXPECT_EQ(cell.chars[0], uint32_t('A'));
        EXPECT_EQ(colour(cell.fg, false), e.foreground);
        EXPECT_EQ(colour(cell.bg, true), e.background);
        EXPECT_EQ(cell.attrs.bold != 0, e.bold);
      }
    }
    display.restore();
  }
}

// The PC's glyphs as Unicode where the locale is UTF-8 and as ASCII
// look-alikes where it is not; the status line never carries a control
// byte, whatever name it shows.
TEST(TerminalDisplayText, GlyphsByLocaleAndAStatusWithoutControls) {
  struct Case {
    const char* lang;
    const char* shown;
  } cases[] = {{"C.UTF-8", "\u2554\u2550\u2557 \u263A \u00E9 \u2302"}, {"C", "+-+ ? ? ?"}};
  for (const Case& test : cases) {
    std::string glyphs, status, first;
    {
      VtermTerminal terminal(26, 80, "xterm-256color", test.lang);
      ASSERT_TRUE(terminal.ok());
      std::vector<pc::Cell> cells = blank_cells();
      write_text(cells, 3, 0, "\xC9\xCD\xBB \x01 \x82 \x7F");
      pc::ScreenView screen{cells.data(), 25, 80, 0, 0, 6, 7, 1};
      status_now = "COM1 /dev/tty\x1b[2J\x07x";
      posix::TerminalDisplay display(terminal.slave());
      ASSERT_TRUE(terminal.show_first(display, screen));
      glyphs = terminal.row(3);
      status = terminal.row(25);
      first = terminal.row(0);
      display.restore();
    }
    EXPECT_EQ(glyphs, test.shown) << test.lang;
    EXPECT_EQ(status, "COM1 /dev/tty?[2J?x");
    EXPECT_EQ(first, "");
  }
  status_now = "COM1 57600 8N1";
}

// Output at the bottom moves the rows up: the terminal scrolls them itself
// and is sent only the new rows, while what it shows stays the screen's,
// with the status line in place, whether the whole screen is in view or
// only the rows around the cursor; a screen that changed otherwise too is
// written as it is.
TEST(TerminalDisplayScroll, MovedRowsAreScrolledNotRewritten) {
  struct Case {
    int terminal_rows;
    int moved;
    bool also_changed;  // a row in the middle changed as well
  } cases[] = {{26, 1, false}, {26, 3, false}, {24, 2, false}, {26, 2, true}, {26, 20, false}};
  for (const Case& test : cases) {
    std::string name = "80x" + std::to_string(test.terminal_rows) + " moved " + std::to_string(test.moved);
    std::vector<std::string> shown, expected;
    std::vector<bool> default_background;
    uint64_t sent = 0;
    int shown_rows = test.terminal_rows - 1 < 25 ? test.terminal_rows - 1 : 25;
    int top = 25 - shown_rows;
    {
      VtermTerminal terminal(test.terminal_rows, 80);
      ASSERT_TRUE(terminal.ok());
      std::vector<pc::Cell> cells = blank_cells();
      auto fill = [&cells](int first) {
        for (int row = 0; row < 25; ++row) {
          std::string text = "line " + std::to_string(first + row) + std::string(40, char('a' + (first + row) % 26));
          write_text(cells, row, 0, text, static_cast<uint8_t>((first + row) % 2 ? 0x07 : 0x1E));
        }
      };
      fill(0);
      pc::ScreenView screen{cells.data(), 25, 80, 24, 0, 6, 7, 1};
      status_now = "COM1 57600 8N1";
      posix::TerminalDisplay display(terminal.slave());
      ASSERT_TRUE(terminal.show_first(display, screen));
      uint64_t before = display.bytes_written();
      fill(test.moved);
      if (test.also_changed) write_text(cells, 10, 0, "changed", cells[10 * pc::MAX_COLUMNS].attribute);
      ++screen.version;
      display.present(screen);
      terminal.take(display);
      sent = display.bytes_written() - before;
      for (int r = 0; r <= shown_rows; ++r) {
        shown.push_back(terminal.row(r));
        VTermScreenCell cell = terminal.at(r, 0);
        default_background.push_back(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
        std::string text;
        for (int c = 0; c < 80 && r < shown_rows; ++c)
          text += static_cast<char>(cells[static_cast<size_t>((top + r) * pc::MAX_COLUMNS + c)].character);
        expected.push_back(r < shown_rows ? text.substr(0, text.find_last_not_of(' ') + 1) : "COM1 57600 8N1");
      }
      display.restore();
    }
    SCOPED_TRACE(name);
    EXPECT_EQ(shown, expected);
    for (int r = 0; r < shown_rows; ++r)
      EXPECT_EQ(default_background[static_cast<size_t>(r)], (top + r + test.moved) % 2 == 1) << "row " << r;
    if (!test.also_changed && test.moved < 5) {
      EXPECT_LT(sent, 120u * static_cast<uint64_t>(test.moved) + 100u);
    }
  }
}

// Every glyph takes one cell, so no row of the screen can slip.
TEST(TerminalDisplayText, EveryGlyphTakesOneCell) {
  std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(host::cp437_to_unicode(static_cast<uint8_t>(code)))), 1) << code;
  std::setlocale(LC_CTYPE, before.c_str());
}

// The cursor shows where the screen's cursor is and hides with it; at the
// end the terminal has its own modes and its own screen back.
TEST(TerminalDisplayModes, CursorAndTheWayOut) {
  VtermTerminal terminal(26, 80);
  ASSERT_TRUE(terminal.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(terminal.slave(), &before), 0);
  std::vector<pc::Cell> cells = blank_cells();
  pc::ScreenView screen{cells.data(), 25, 80, 5, 7, 6, 7, 1};
  posix::TerminalDisplay display(terminal.slave());
  ASSERT_TRUE(display.start());
  termios during{};
  tcgetattr(terminal.slave(), &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  display.present(screen);
  terminal.take(display);
  EXPECT_TRUE(terminal.other_screen());
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor().row, 5);
  EXPECT_EQ(terminal.cursor().col, 7);
  screen.cursor_start = 15;
  screen.cursor_end = 1;  // the PC's hidden cursor
  ++screen.version;
  display.present(screen);
  terminal.take(display);
  EXPECT_FALSE(terminal.cursor_visible());
  display.restore();
  terminal.take(display);
  EXPECT_FALSE(terminal.other_screen());
  EXPECT_TRUE(terminal.cursor_visible());
  termios after{};
  tcgetattr(terminal.slave(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

// A terminal that another program made non-blocking and that is slow to
// take what is written still gets the whole screen.
TEST(TerminalDisplayModes, ANonBlockingTerminalGetsTheWholeScreen) {
  std::vector<std::string> rows;
  std::vector<int> backgrounds;
  {
    VtermTerminal terminal(26, 80);
    ASSERT_TRUE(terminal.ok());
    fcntl(terminal.slave(), F_SETFL, fcntl(terminal.slave(), F_GETFL) | O_NONBLOCK);
    std::vector<pc::Cell> cells(pc::MAX_ROWS * pc::MAX_COLUMNS, pc::Cell{'#', 0x1E});
    for (int row = 0; row < 25; ++row) write_text(cells, row, 0, "row " + std::to_string(row), 0x1E);
    pc::ScreenView screen{cells.data(), 25, 80, 0, 0, 6, 7, 1};
    posix::TerminalDisplay display(terminal.slave());
    ASSERT_TRUE(display.start());
    // The terminal takes its bytes slowly: a small pty buffer fills at once.
    std::atomic<bool> reading{true};
    std::thread reader([&] {
      while (reading) {
        terminal.take_some();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    for (int round = 0; round < 40; ++round) {  // every cell changes each time
      for (pc::Cell& cell : cells) cell.attribute = static_cast<uint8_t>(round % 2 ? 0x1E : 0x2F);
      ++screen.version;
      display.present(screen);
    }
    reading = false;
    reader.join();
    terminal.take(display);
    for (int row = 0; row < 25; ++row) {
      rows.push_back(terminal.row(row).substr(0, 8));
      VTermScreenCell last = terminal.at(row, 79);
      backgrounds.push_back(VTERM_COLOR_IS_INDEXED(&last.bg) ? last.bg.indexed.idx : -1);
    }
    display.restore();
  }
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(rows[static_cast<size_t>(row)], "row " + std::to_string(row) + std::string(row < 10 ? 3 : 2, '#'));
    EXPECT_EQ(backgrounds[static_cast<size_t>(row)], 4) << "row " << row;  // the last present's blue
  }
}

// A terminal that cannot put its cursor anywhere is not taken over.
TEST(TerminalDisplayModes, ADumbTerminalIsRefused) {
  VtermTerminal terminal(26, 80, "dumb");
  ASSERT_TRUE(terminal.ok());
  posix::TerminalDisplay display(terminal.slave());
  EXPECT_FALSE(display.start());
  EXPECT_EQ(display.bytes_written(), 0u);
}

}  // namespace
