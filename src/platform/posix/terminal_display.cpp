#include "platform/posix/terminal_display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/cp437.h"
#include "platform/posix/host_signals.h"
#include "platform/posix/monotonic_clock.h"

namespace posix {
namespace {

// The terminal's colour numbers of the PC's colours (black, blue, green,
// cyan, red, magenta, brown, light grey); the bright ones are 8 higher.
constexpr int PC_COLOURS[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The attribute the terminal's own plain cells stand for: light grey on
// black, the PC's normal text.
constexpr uint8_t PLAIN_ATTRIBUTE = 0x07;

bool names_utf8(const char* value) {
  for (const char* p = value; *p; ++p) {
    if (strncasecmp(p, "utf-8", 5) == 0 || strncasecmp(p, "utf8", 4) == 0) return true;
  }
  return false;
}

// The character set of the user's locale, from the variables the C library
// would read: the first one set decides; with none set the terminal is
// taken to be UTF-8, as nearly every terminal is today.
bool locale_is_utf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return names_utf8(value);
  }
  return true;
}

char ascii_fallback(uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<char>(code);
  if (code == 0x00 || code == 0xFF) return ' ';
  if (code == 0xB3 || code == 0xBA) return '|';
  if (code == 0xC4 || code == 0xCD) return '-';
  if ((code >= 0xB0 && code <= 0xB2) || (code >= 0xDB && code <= 0xDF)) return '#';
  if (code >= 0xB4 && code <= 0xDA) return '+';
  return '?';
}

}  // namespace

TerminalDisplay::~TerminalDisplay() { restore(); }

bool TerminalDisplay::start() {
  terminal_fd_ = given_fd_ >= 0 ? given_fd_ : isatty(1) ? 1 : 0;
  have_found_ = tcgetattr(terminal_fd_, &found_) == 0;
  if (!caps_.load(terminal_fd_)) return false;
  bool utf8 = locale_is_utf8();
  for (int code = 0; code < 256; ++code) {
    Glyph& glyph = glyphs_[static_cast<size_t>(code)];
    if (utf8) {
      // Every glyph of the PC's character set takes one cell.
      glyph.length = static_cast<uint8_t>(host::utf8_encode(host::cp437_to_unicode(static_cast<uint8_t>(code)), glyph.bytes));
    } else {
      glyph.bytes[0] = ascii_fallback(static_cast<uint8_t>(code));
      glyph.length = 1;
    }
  }
  choose_style_mode();
  if (have_found_) crash_restore_add(terminal_fd_, found_);
  crash_restore_text(caps_.exit_sequence().c_str());
  out_.reserve(16384);
  read_size();
  take_over_modes();
  active_ = true;
  return true;
}

// Raw keys, no echo, no signals from the keyboard (Ctrl-C is the target's),
// no flow control by the terminal; the full-screen mode, cleared.
void TerminalDisplay::take_over_modes() {
  if (have_found_) {
    termios raw = found_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | PARMRK);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(terminal_fd_, TCSANOW, &raw);
  }
  out_ += caps_.enter;
  clear_terminal();
  cursor_state_ = -1;
}

void TerminalDisplay::read_size() {
  winsize size;
  if (ioctl(terminal_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    lines_ = size.ws_row;
    columns_ = size.ws_col;
    return;
  }
  const char* lines = std::getenv("LINES");
  const char* columns = std::getenv("COLUMNS");
  lines_ = lines && std::atoi(lines) > 0 ? std::atoi(lines) : caps_.entry_lines > 0 ? caps_.entry_lines : 24;
  columns_ = columns && std::atoi(columns) > 0 ? std::atoi(columns) : caps_.entry_columns > 0 ? caps_.entry_columns : 80;
}

void TerminalDisplay::choose_style_mode() {
  colour_mode_ = 0;
  if (caps_.has_colours()) colour_mode_ = caps_.colours >= 16 ? 16 : 8;
  for (int a = 0; a < 256; ++a) {
    int fg = a & 7;
    // The plain cell is the terminal's own; without colours a black
    // background with no other mark shows plain too.
    bool plain = colour_mode_ ? a == PLAIN_ATTRIBUTE : (a & 0xF8) == 0 && fg != 1;
    blank_style_[static_cast<size_t>(a)] = plain;
  }
  style_made_.fill(false);
}

// The sequence that sets a style from any other: normal first, then what
// the style adds. Made when a cell first needs it.
const std::string& TerminalDisplay::style_text(int style) {
  std::string& text = styles_[static_cast<size_t>(style)];
  if (style_made_[static_cast<size_t>(style)]) return text;
  style_made_[static_cast<size_t>(style)] = true;
  text = caps_.normal;
  if (style == STATUS_STYLE) {
    text += caps_.reverse;
    return text;
  }
  if (style == PLAIN_STYLE || blank_style_[static_cast<size_t>(style)]) return text;
  int fg = style & 7, bright = (style >> 3) & 1, bg = (style >> 4) & 7;
  if (style & 0x80) text += caps_.blink;
  // A black background is the terminal's own, as the plain cells' is;
  // light grey text on it is the plain text's colour.
  bool plain_foreground = fg == 7 && bg == 0;
  if (colour_mode_ == 16) {
    if (!plain_foreground || bright) caps_.colour(&text, false, PC_COLOURS[fg] + bright * 8);
    if (bg != 0) caps_.colour(&text, true, PC_COLOURS[bg]);
  } else if (colour_mode_ == 8) {
    if (bright) text += caps_.bold;
    if (!plain_foreground) caps_.colour(&text, false, PC_COLOURS[fg]);
    if (bg != 0) caps_.colour(&text, true, PC_COLOURS[bg]);
  } else {
    // No colours: what a monochrome adapter would show.
    if (bg != 0) text += caps_.reverse;
    if (bg == 0 && fg == 1) text += caps_.underline;
    if (bright) text += caps_.bold;
  }
  return text;
}

void TerminalDisplay::set_style(int style) {
  if (style < 256 && blank_style_[static_cast<size_t>(style)]) style = PLAIN_STYLE;
  if (style == style_) return;
  out_ += style_text(style);
  style_ = style;
}

void TerminalDisplay::move_to(int row, int column) {
  if (row == at_row_ && column == at_column_) return;
  caps_.move(&out_, row, column);
  at_row_ = row;
  at_column_ = column;
}

// One character cell's bytes at row, column. The bottom right cell of a
// terminal that wraps at once is left alone: writing it would scroll.
void TerminalDisplay::put(int row, int column, const char* bytes, size_t length) {
  if (row == lines_ - 1 && column == columns_ - 1 && caps_.wraps_at_once) return;
  move_to(row, column);
  out_.append(bytes, length);
  ++at_column_;
  // Past the last column the cursor waits to wrap or has wrapped: not known.
  if (at_column_ >= columns_) at_row_ = at_column_ = -1;
}

void TerminalDisplay::clear_terminal() {
  set_style(PLAIN_STYLE);
  out_ += caps_.clear;
  at_row_ = at_column_ = 0;
}

void TerminalDisplay::set_cursor(int visible) {
  if (visible == cursor_state_) return;
  out_ += visible ? caps_.cursor_shown : caps_.cursor_hidden;
  cursor_state_ = visible;
}

void TerminalDisplay::draw_cell(int row, int column, const pc::Cell& cell) {
  set_style(cell.attribute);
  const Glyph& glyph = glyphs_[cell.character];
  put(row, column, glyph.bytes, glyph.length);
}

// The status text is the program's own but may carry a name the user gave
// (a device path): anything but printable ASCII shows as '?', so that no
// byte of it reaches the terminal as a control.
void TerminalDisplay::draw_status(int row, const std::string& text) {
  set_style(STATUS_STYLE);
  for (int column = 0; column < columns_; ++column) {
    char c = column < static_cast<int>(text.size()) ? text[static_cast<size_t>(column)] : ' ';
    if (c < 0x20 || c > 0x7E) c = '?';
    put(row, column, &c, 1);
  }
}

void TerminalDisplay::draw_too_small() {
  clear_terminal();
  char text[128];
  int length = std::snprintf(text, sizeof text, "Please make the terminal at least %dx%d (it is %dx%d).",
                             LEAST_COLUMNS, LEAST_ROWS, columns_, lines_);
  for (int column = 0; column < length && column < columns_; ++column) put(0, column, &text[column], 1);
}

// Everything gathered, in one write (in several only when the terminal
// takes it in parts).
void TerminalDisplay::flush() {
  const char* data = out_.data();
  size_t left = out_.size();
  while (left > 0) {
    ssize_t n = ::write(terminal_fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Another program on the same terminal made it non-blocking: wait
      // for room rather than show half a screen.
      pollfd room = {terminal_fd_, POLLOUT, 0};
      if (::poll(&room, 1, WRITE_WAIT_MS) > 0) continue;
    }
    if (n <= 0) break;  // the terminal is gone: nothing more can be shown
    data += n;
    left -= static_cast<size_t>(n);
    bytes_written_ += static_cast<uint64_t>(n);
  }
  out_.clear();
}

bool TerminalDisplay::is_blank(const pc::Cell& cell) const {
  const Glyph& glyph = glyphs_[cell.character];
  return glyph.length == 1 && glyph.bytes[0] == ' ' && blank_style_[cell.attribute];
}

bool TerminalDisplay::text_close_by(const pc::ScreenView& screen, int row, int column, int shown_row) const {
  if (shown_row != at_row_ || column != at_column_) return false;
  for (int next = column + 1; next < screen.columns && next <= column + NEAR_CELLS; ++next)
    if (!is_blank(screen.cells[row * pc::MAX_COLUMNS + next])) return true;
  return false;
}

bool TerminalDisplay::row_was_shown(const pc::ScreenView& screen, int row, int shown_row) const {
  for (int column = 0; column < screen.columns; ++column) {
    const pc::Cell& cell = screen.cells[row * pc::MAX_COLUMNS + column];
    const Shown& s = shown_[static_cast<size_t>(shown_row * shown_columns_ + column)];
    if (!s.valid || s.character != cell.character || s.attribute != cell.attribute) return false;
  }
  return true;
}

// Output at the bottom moves the screen's rows up: where the rows in view
// are the ones shown before, moved up by whole rows, the terminal scrolls
// them too (in a region that leaves the status line alone), and only the
// new rows are written, a few hundred bytes in place of the whole view.
void TerminalDisplay::scroll_if_moved(const pc::ScreenView& screen, int top, int rows) {
  if (!caps_.can_scroll() || rows < 3) return;
  // Nothing to gain where the rows in view have not changed.
  bool changed = false;
  for (int r = 0; r < rows && !changed; ++r) changed = !row_was_shown(screen, top + r, top + r);
  if (!changed) return;
  int moved = 0;
  for (int k = 1; k < rows - 1 && moved == 0; ++k) {
    bool same = true;
    for (int r = 0; r + k < rows && same; ++r) same = row_was_shown(screen, top + r, top + r + k);
    if (same) moved = k;
  }
  if (moved == 0) return;
  set_style(PLAIN_STYLE);  // the rows that come in take the plain background
  caps_.set_region(&out_, 0, rows - 1);
  caps_.move(&out_, rows - 1, 0);
  caps_.scroll_up(&out_, moved);
  caps_.set_region(&out_, 0, lines_ - 1);
  at_row_ = at_column_ = -1;
  // What each row of the view shows now: the rows below, and blanks.
  for (int r = 0; r < rows; ++r) {
    for (int column = 0; column < shown_columns_; ++column) {
      Shown& s = shown_[static_cast<size_t>((top + r) * shown_columns_ + column)];
      s = r + moved < rows ? shown_[static_cast<size_t>((top + r + moved) * shown_columns_ + column)]
                           : Shown{' ', PLAIN_ATTRIBUTE, true};
    }
  }
}

// The first screen row shown: where it was, moved just far enough that the
// cursor's row is in view.
int TerminalDisplay::window_top(const pc::ScreenView& screen, int shown_rows) const {
  int top = top_row_;
  if (screen.cursor_row >= 0 && screen.cursor_row < screen.rows) {
    if (screen.cursor_row < top) top = screen.cursor_row;
    if (screen.cursor_row >= top + shown_rows) top = screen.cursor_row - shown_rows + 1;
  }
  if (top > screen.rows - shown_rows) top = screen.rows - shown_rows;
  return top < 0 ? 0 : top;
}

void TerminalDisplay::present(const pc::ScreenView& screen) {
  if (!active_) return;
  bool redraw = false;
  if (take_continued()) {
    // Whoever ran meanwhile may have left the terminal in its own modes.
    take_over_modes();
    redraw = true;
  }
  if (take_resize() || resize_noted_) {
    resize_noted_ = false;
    read_size();
    clear_terminal();
    redraw = true;
  }
  // The status line always has the row below what is shown of the screen;
  // a terminal with fewer rows than the screen and that row shows the rows
  // around the cursor.
  if (lines_ < LEAST_ROWS || columns_ < LEAST_COLUMNS || columns_ < screen.columns) {
    if (!too_small_shown_ || redraw) {
      draw_too_small();
      set_cursor(0);
      flush();
      ++refreshes_;
    }
    too_small_shown_ = true;
    return;
  }
  if (too_small_shown_) {
    clear_terminal();
    redraw = true;
  }
  too_small_shown_ = false;
  if (screen.rows != shown_rows_ || screen.columns != shown_columns_) {
    shown_rows_ = screen.rows;
    shown_columns_ = screen.columns;
    shown_.assign(static_cast<size_t>(shown_rows_ * shown_columns_), Shown{0, 0, false});
    if (!redraw) clear_terminal();
    redraw = true;
  }
  int rows_shown = lines_ - 1 < screen.rows ? lines_ - 1 : screen.rows;
  int top = window_top(screen, rows_shown);
  // After a clear every cell of the terminal is blank: the first screen is
  // mostly empty, and a blank needs no drawing.
  bool cleared = redraw;
  if (redraw) status_shown_.assign(1, '\xff');  // matches no real status
  if (redraw || top != top_row_ || rows_shown != window_rows_) {
    for (Shown& s : shown_) s.valid = false;
    top_row_ = top;
    window_rows_ = rows_shown;
    redraw = true;
  }

  std::string status = status_.text(columns_);
  // With nothing new there is nothing to compare or write.
  if (!redraw && screen.version == version_shown_ && status == status_shown_) return;

  if (!redraw) scroll_if_moved(screen, top, rows_shown);

  for (int row = top; row < top + rows_shown; ++row) {
    for (int column = 0; column < screen.columns; ++column) {
      const pc::Cell& cell = screen.cells[row * pc::MAX_COLUMNS + column];
      Shown& s = shown_[static_cast<size_t>(row * shown_columns_ + column)];
      if (s.valid && s.character == cell.character && s.attribute == cell.attribute) continue;
      // A blank on the cleared terminal is written only to reach a text
      // close by on the row: fewer bytes than the cursor's address.
      if (!cleared || !is_blank(cell) || text_close_by(screen, row, column, row - top))
        draw_cell(row - top, column, cell);
      s = Shown{cell.character, cell.attribute, true};
    }
  }

  if (status != status_shown_) {
    draw_status(rows_shown, status);
    status_shown_ = status;
  }

  bool inside = screen.cursor_row >= top && screen.cursor_row < top + rows_shown && screen.cursor_column >= 0 &&
                screen.cursor_column < screen.columns;
  int visible = inside && screen.cursor_start <= screen.cursor_end ? 1 : 0;
  if (inside) move_to(screen.cursor_row - top, screen.cursor_column);
  set_cursor(visible);
  version_shown_ = screen.version;
  flush();
  ++refreshes_;
}

void TerminalDisplay::present_host_changes(const pc::ScreenView& screen) {
  if (!active_) return;
  if (!display_event_pending() && !resize_noted_) {
    if (too_small_shown_ || status_.text(columns_) == status_shown_) return;
  }
  present(screen);
}

void TerminalDisplay::bell() {
  // A storm of BEL bytes from the target rings the host's bell a few times
  // a second, not once for each.
  if (!active_) return;
  uint64_t now = host::monotonic_ns();
  if (rung_once_ && now - last_bell_ns_ < BELL_INTERVAL_NS) return;
  rung_once_ = true;
  last_bell_ns_ = now;
  out_ += caps_.beep;
  flush();
}

void TerminalDisplay::restore() {
  if (!active_) return;
  active_ = false;
  // On the last row, for a terminal without a screen of its own to go back to.
  move_to(lines_ - 1, 0);
  out_ += caps_.exit_sequence();
  flush();
  if (have_found_) tcsetattr(terminal_fd_, TCSANOW, &found_);
  crash_restore_text("");
  crash_restore_remove(terminal_fd_);
}

}  // namespace posix
