// The modelled text screen on the host terminal: CP437 glyphs as Unicode,
// PC attributes as colours, the cursor and its shape, the bell, and a
// status line below the screen; a terminal with fewer rows shows the
// screen's rows around the cursor above it.
//
// It writes the terminal's own sequences (from its terminfo entry) itself:
// the machine's screen is already a grid of cells with a version, so the
// display keeps what it last showed of each cell and writes only the cells
// that changed, with the cursor's address before each run of them and an
// attribute's sequence where it changes, and the whole present goes out in
// one write. Rows that moved up by whole rows (output at the bottom) are
// scrolled by the terminal, in a region above the status line.
#ifndef TARVIK_PLATFORM_POSIX_TERMINAL_DISPLAY_H
#define TARVIK_PLATFORM_POSIX_TERMINAL_DISPLAY_H

#include <termios.h>

#include <array>
#include <string>
#include <vector>

#include "platform/common/display_status.h"
#include "platform/model/backends.h"
#include "platform/posix/terminal_caps.h"

namespace posix {

class TerminalDisplay : public pc::DisplayBackend {
 public:
  // On the given terminal descriptor; by default standard output, or
  // standard input where standard output is no terminal.
  explicit TerminalDisplay(int terminal_fd = -1) : given_fd_(terminal_fd) {}
  ~TerminalDisplay() override;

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
  // The terminal's size may have changed: it is asked at the next present
  // (the host's SIGWINCH says so too).
  void note_resize() { resize_noted_ = true; }
  // How many times the terminal has been written to, and how many bytes.
  uint64_t refreshes() const { return refreshes_; }
  uint64_t bytes_written() const { return bytes_written_; }

 private:
  struct Shown {
    uint8_t character;
    uint8_t attribute;
    bool valid;
  };
  struct Glyph {
    char bytes[4];
    uint8_t length;
  };
  // The styles a cell can have: the 256 PC attributes, the status line's
  // and the terminal's plain one.
  static constexpr int STATUS_STYLE = 256;
  static constexpr int PLAIN_STYLE = 257;
  static constexpr int STYLES = 258;

  void read_size();
  void choose_style_mode();
  const std::string& style_text(int style);
  void set_style(int style);
  void move_to(int row, int column);
  void put(int row, int column, const char* bytes, size_t length);
  void clear_terminal();
  void set_cursor(int visible);
  bool is_blank(const pc::Cell& cell) const;
  // The screen's row is what the terminal shows on the shown row.
  bool row_was_shown(const pc::ScreenView& screen, int row, int shown_row) const;
  void scroll_if_moved(const pc::ScreenView& screen, int top, int rows);
  // The cursor is at this cell and a text follows within a few cells.
  bool text_close_by(const pc::ScreenView& screen, int row, int column, int shown_row) const;
  void draw_cell(int row, int column, const pc::Cell& cell);
  void draw_status(int row, const std::string& text);
  void draw_too_small();
  void take_over_modes();
  void flush();
  int window_top(const pc::ScreenView& screen, int shown_rows) const;

  // Smaller than this the terminal is asked to be made larger: the screen's
  // rows are 80 columns wide, and fewer rows than this leave too little to
  // work in.
  static constexpr int LEAST_COLUMNS = 80;
  static constexpr int LEAST_ROWS = 10;
  // A run of blanks up to this long costs fewer bytes than a cursor address.
  static constexpr int NEAR_CELLS = 6;
  // How long a write waits for room on a terminal that is not taking it.
  static constexpr int WRITE_WAIT_MS = 2000;
  static constexpr uint64_t BELL_INTERVAL_NS = 250000000;  // at most four bells a second

  TerminalCaps caps_;
  bool active_ = false;
  bool rung_once_ = false;
  uint64_t last_bell_ns_ = 0;
  int given_fd_;
  int terminal_fd_ = 1;
  termios found_{};
  bool have_found_ = false;
  int colour_mode_ = 0;  // 0 none, 8 colours with bold for intensity, 16 colours
  std::array<Glyph, 256> glyphs_{};
  std::array<bool, 256> blank_style_{};  // the attribute shows as the plain style
  std::array<std::string, STYLES> styles_;
  std::array<bool, STYLES> style_made_{};
  std::string out_;
  int lines_ = 24, columns_ = 80;  // the terminal's size
  int style_ = -1;                 // the terminal's current style; -1 unknown
  int at_row_ = -1, at_column_ = -1;  // where the terminal's cursor is; -1 unknown
  bool resize_noted_ = false;

  host::DisplayStatus status_;
  std::string status_shown_;
  std::vector<Shown> shown_;
  int shown_rows_ = 0;
  int shown_columns_ = 0;
  int top_row_ = 0;      // the screen's first row shown
  int window_rows_ = 0;  // how many of its rows are shown
  bool too_small_shown_ = false;
  int cursor_state_ = -1;  // whether the cursor was last shown (1) or hidden (0)
  uint64_t version_shown_ = ~uint64_t(0);
  uint64_t refreshes_ = 0;
  uint64_t bytes_written_ = 0;
};

}  // namespace posix

#endif
