// The full-screen display on a terminal of a given size: a pty stands in
// for it, and the test counts how often the display refreshes it.
#include "platform/host/curses_display.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
    host::CursesDisplay display;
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
                         ::testing::Values(SizeCase{25, false}, SizeCase{26, true}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return "Rows" + std::to_string(info.param.rows);
                         });

}  // namespace
