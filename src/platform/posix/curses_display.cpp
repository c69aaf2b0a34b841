#include "platform/posix/curses_display.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/common/cp437.h"
#include "platform/posix/curses_exit.h"
#include "platform/posix/host_signals.h"
#include "platform/posix/monotonic_clock.h"

// ncursesw after the standard headers: it defines macros with common names.
#include <curses.h>

namespace posix {
namespace {

// The PC's colour order (black, blue, green, cyan, red, magenta, brown,
// light grey) in the terminal's.
constexpr short PC_COLOURS[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

wchar_t glyphs[256];
attr_t cell_attrs[256];
short cell_pairs[256];
SCREEN* terminal_screen = nullptr;

// The colours of each pair, given to curses when a cell first needs the
// pair: a screen uses a few of its 127, and telling curses all of them
// took a tenth of the time to the first screen.
constexpr int MOST_PAIRS = 128;
short pair_foreground[MOST_PAIRS];
short pair_background[MOST_PAIRS];
bool pair_made[MOST_PAIRS];

void make_pair(short pair) {
  if (pair <= 0 || pair >= MOST_PAIRS || pair_made[pair]) return;
  init_pair(pair, pair_foreground[pair], pair_background[pair]);
  pair_made[pair] = true;
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The user's character type; a plain C locale (nothing set) is taken to sit
// in front of a UTF-8 terminal, as nearly every terminal is today.
bool choose_locale() {
  std::setlocale(LC_CTYPE, "");
  if (locale_is_utf8()) return true;
  bool chosen = false;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) chosen = true;
  }
  if (!chosen && std::setlocale(LC_CTYPE, "C.UTF-8") && locale_is_utf8()) return true;
  return false;
}

wchar_t ascii_fallback(uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return code;
  if (code == 0x00 || code == 0xFF) return ' ';
  if (code == 0xB3 || code == 0xBA) return '|';
  if (code == 0xC4 || code == 0xCD) return '-';
  if ((code >= 0xB0 && code <= 0xB2) || (code >= 0xDB && code <= 0xDF)) return '#';
  if (code >= 0xB4 && code <= 0xDA) return '+';
  return '?';
}

void build_glyphs(bool utf8) {
  for (int code = 0; code < 256; ++code) {
    wchar_t glyph = ascii_fallback(static_cast<uint8_t>(code));
    if (utf8) {
      wchar_t wide = static_cast<wchar_t>(host::cp437_to_unicode(static_cast<uint8_t>(code)));
      if (wcwidth(wide) == 1) glyph = wide;  // one cell, or the layout would slip
    }
    glyphs[code] = glyph;
  }
}

// Colour pair numbers: pair 0 is the terminal's default, which is set to
// light grey on black, the PC's attribute 7; the pair that would have been
// 7 carries black on black instead.
short pair_number(int index) {
  if (index == 7) return 0;
  if (index == 0) return 7;
  return static_cast<short>(index);
}

// Drawn as the terminal's own cleared cell.
bool is_blank(const pc::Cell& cell) {
  return glyphs[cell.character] == L' ' && cell_attrs[cell.attribute] == A_NORMAL && cell_pairs[cell.attribute] == 0;
}

}  // namespace

CursesDisplay::~CursesDisplay() { restore(); }

bool CursesDisplay::start() {
  // The terminal's settings as found, from the descriptor curses sets.
  termios found;
  int terminal_fd = isatty(1) ? 1 : 0;
  bool have_found = tcgetattr(terminal_fd, &found) == 0;
  utf8_ = choose_locale();
  terminal_screen = newterm(nullptr, stdout, stdin);
  if (!terminal_screen) return false;
  set_term(terminal_screen);
  if (!curses_can_address()) {
    endwin();
    delscreen(terminal_screen);
    terminal_screen = nullptr;
    return false;
  }
  if (have_found) crash_restore_add(terminal_fd, found);
  terminal_fd_ = terminal_fd;
  crash_restore_text(curses_exit_sequence().c_str());
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  build_glyphs(utf8_);
  setup_colours();
  erase();
  active_ = true;
  return true;
}

void CursesDisplay::setup_colours() {
  colour_mode_ = 0;
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      colour_mode_ = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colour_mode_ = 8;
    }
  }
  if (colour_mode_) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (bool& made : pair_made) made = false;
  for (int a = 0; a < 256; ++a) {
    int fg = a & 7, bright = (a >> 3) & 1, bg = (a >> 4) & 7;
    attr_t attrs = (a & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    if (colour_mode_ == 16) {
      pair = pair_number(bg * 16 + fg + bright * 8);
      pair_foreground[pair] = static_cast<short>(PC_COLOURS[fg] + bright * 8);
      pair_background[pair] = PC_COLOURS[bg];
    } else if (colour_mode_ == 8) {
      pair = pair_number(bg * 8 + fg);
      pair_foreground[pair] = PC_COLOURS[fg];
      pair_background[pair] = PC_COLOURS[bg];
      if (bright) attrs |= A_BOLD;
    } else {
      // No colours: what a monochrome adapter would show.
      if (bg != 0) attrs |= A_REVERSE;
      if (bg == 0 && fg == 1) attrs |= A_UNDERLINE;
      if (bright) attrs |= A_BOLD;
    }
    cell_attrs[a] = attrs;
    cell_pairs[a] = pair;
  }
}

void CursesDisplay::draw_cell(int row, int column, const pc::Cell& cell) {
  wchar_t text[2] = {glyphs[cell.character], 0};
  make_pair(cell_pairs[cell.attribute]);
  cchar_t shown;
  setcchar(&shown, text, cell_attrs[cell.attribute], cell_pairs[cell.attribute], nullptr);
  mvadd_wch(row, column, &shown);
}

void CursesDisplay::draw_status(int row, int width, const std::string& text) {
  std::string line = text.substr(0, static_cast<size_t>(width));
  line.resize(static_cast<size_t>(width), ' ');
  attr_set(A_REVERSE, 0, nullptr);
  mvaddnstr(row, 0, line.c_str(), width);
  attr_set(A_NORMAL, 0, nullptr);
}

void CursesDisplay::draw_too_small() {
  erase();
  char text[128];
  std::snprintf(text, sizeof text, "Please make the terminal at least %dx%d (it is %dx%d).", LEAST_COLUMNS,
                LEAST_ROWS, COLS, LINES);
  mvaddnstr(0, 0, text, COLS);
}

// The first screen row shown: where it was, moved just far enough that the
// cursor's row is in view.
int CursesDisplay::window_top(const pc::ScreenView& screen, int shown_rows) const {
  int top = top_row_;
  if (screen.cursor_row >= 0 && screen.cursor_row < screen.rows) {
    if (screen.cursor_row < top) top = screen.cursor_row;
    if (screen.cursor_row >= top + shown_rows) top = screen.cursor_row - shown_rows + 1;
  }
  if (top > screen.rows - shown_rows) top = screen.rows - shown_rows;
  return top < 0 ? 0 : top;
}

void CursesDisplay::present(const pc::ScreenView& screen) {
  if (!active_) return;
  bool redraw = false;
  if (take_continued()) {
    curses_enter_again();
    cursor_state_ = -1;
    redraw = true;
  }
  if (take_resize()) {
    winsize size;
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
      resize_term(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
    redraw = true;
  }
  // The status line always has the row below what is shown of the screen;
  // a terminal with fewer rows than the screen and that row shows the rows
  // around the cursor.
  if (LINES < LEAST_ROWS || COLS < LEAST_COLUMNS || COLS < screen.columns) {
    if (!too_small_shown_ || redraw) {
      draw_too_small();
      curs_set(0);
      cursor_state_ = 0;
      refresh();
    }
    too_small_shown_ = true;
    return;
  }
  if (too_small_shown_) redraw = true;
  too_small_shown_ = false;
  if (screen.rows != shown_rows_ || screen.columns != shown_columns_) {
    shown_rows_ = screen.rows;
    shown_columns_ = screen.columns;
    shown_.assign(static_cast<size_t>(shown_rows_ * shown_columns_), Shown{0, 0, false});
    redraw = true;
  }
  int rows_shown = LINES - 1 < screen.rows ? LINES - 1 : screen.rows;
  int top = window_top(screen, rows_shown);
  bool cleared = redraw;  // every cell of the terminal is blank now
  if (redraw) {
    erase();
    status_shown_.assign(1, '\xff');  // matches no real status
  }
  if (redraw || top != top_row_ || rows_shown != window_rows_) {
    for (Shown& s : shown_) s.valid = false;
    top_row_ = top;
    window_rows_ = rows_shown;
    redraw = true;
  }

  std::string status = status_.text(COLS);
  // With nothing new there is nothing to compare or refresh.
  if (!redraw && screen.version == version_shown_ && status == status_shown_) return;

  for (int row = top; row < top + rows_shown; ++row) {
    for (int column = 0; column < screen.columns; ++column) {
      const pc::Cell& cell = screen.cells[row * pc::MAX_COLUMNS + column];
      Shown& s = shown_[static_cast<size_t>(row * shown_columns_ + column)];
      if (s.valid && s.character == cell.character && s.attribute == cell.attribute) continue;
      // A blank cleared terminal needs no blank drawn: the first screen is
      // mostly empty.
      if (!cleared || !is_blank(cell)) draw_cell(row - top, column, cell);
      s = Shown{cell.character, cell.attribute, true};
    }
  }

  if (status != status_shown_) {
    draw_status(rows_shown, COLS, status);
    status_shown_ = status;
  }

  bool inside = screen.cursor_row >= top && screen.cursor_row < top + rows_shown &&
                screen.cursor_column >= 0 && screen.cursor_column < screen.columns;
  int visible = inside && screen.cursor_start <= screen.cursor_end ? 1 : 0;
  if (visible != cursor_state_) {
    curs_set(visible);
    cursor_state_ = visible;
  }
  if (inside) move(screen.cursor_row - top, screen.cursor_column);
  version_shown_ = screen.version;
  refresh();
  ++refreshes_;
}

void CursesDisplay::present_host_changes(const pc::ScreenView& screen) {
  if (!active_) return;
  if (!display_event_pending()) {
    if (too_small_shown_ || status_.text(COLS) == status_shown_) return;
  }
  present(screen);
}

void CursesDisplay::bell() {
  // A storm of BEL bytes from the target rings the host's bell a few times
  // a second, not once for each.
  if (!active_) return;
  uint64_t now = host::monotonic_ns();
  if (rung_once_ && now - last_bell_ns_ < BELL_INTERVAL_NS) return;
  rung_once_ = true;
  last_bell_ns_ = now;
  beep();
}


void CursesDisplay::restore() {
  if (!active_) return;
  active_ = false;
  curs_set(1);
  endwin();
  crash_restore_text("");
  crash_restore_remove(terminal_fd_);
}

}  // namespace posix
