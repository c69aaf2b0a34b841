// The modelled text screen on the host terminal through ncursesw: CP437
// glyphs as Unicode, PC attributes as colours, the cursor and its shape, the
// bell, and a status line below the screen; a terminal with fewer rows
// shows the screen's rows around the cursor above it. Only the cells that
// changed since the last present are drawn, then the terminal is refreshed
// once.
#ifndef TARVIK_PLATFORM_POSIX_CURSES_DISPLAY_H
#define TARVIK_PLATFORM_POSIX_CURSES_DISPLAY_H

#include <string>
#include <vector>

#include "platform/common/display_status.h"
#include "platform/model/backends.h"

namespace posix {

class CursesDisplay : public pc::DisplayBackend {
 public:
  CursesDisplay() = default;
  ~CursesDisplay() override;

  // Takes over the terminal (stdin and stdout); false when it cannot.
  bool start();
  // The status line's text for the terminal's width, asked for at every present.
  void set_status_source(host::DisplayStatus::Source source) { status_.set_source(source); }

  void present(const pc::ScreenView& screen) override;
  // After a wait: presents only what the host changed (a resize, a
  // continue, the status line); the screen itself is shown when the
  // machine presents it.
  void present_host_changes(const pc::ScreenView& screen);
  void bell() override;
  void set_status(const char* text) override { status_.set_note(text); }
  void restore() override;
  // How many times the terminal has been refreshed.
  uint64_t refreshes() const { return refreshes_; }

 private:
  struct Shown {
    uint8_t character;
    uint8_t attribute;
    bool valid;
  };
  void setup_colours();
  void draw_cell(int row, int column, const pc::Cell& cell);
  void draw_status(int row, int width, const std::string& text);
  void draw_too_small();
  int window_top(const pc::ScreenView& screen, int shown_rows) const;

  // Smaller than this the terminal is asked to be made larger: the screen's
  // rows are 80 columns wide, and fewer rows than this leave too little to
  // work in.
  static constexpr int LEAST_COLUMNS = 80;
  static constexpr int LEAST_ROWS = 10;
  static constexpr uint64_t BELL_INTERVAL_NS = 250000000;  // at most four bells a second

  bool active_ = false;
  bool rung_once_ = false;
  uint64_t last_bell_ns_ = 0;
  int terminal_fd_ = 1;
  bool utf8_ = false;
  int colour_mode_ = 0;  // 0 none, 8 colours with bold for intensity, 16 colours
  host::DisplayStatus status_;
  std::string status_shown_;
  std::vector<Shown> shown_;
  int shown_rows_ = 0;
  int shown_columns_ = 0;
  int top_row_ = 0;      // the screen's first row shown
  int window_rows_ = 0;  // how many of its rows are shown
  bool too_small_shown_ = false;
  int cursor_state_ = -1;  // curs_set value last given
  uint64_t version_shown_ = ~uint64_t(0);
  uint64_t refreshes_ = 0;
};

}  // namespace posix

#endif
