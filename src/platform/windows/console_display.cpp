/*
 * Shows a modelled PC text screen in a console screen buffer of its own, so the buffer that was
 * there before stays untouched and comes back at the end. A successful start switches to the new
 * buffer; until then, and after restore, drawing and the bell do nothing. Sizing forgets what was
 * last shown, and presenting uses that record to rewrite cells or the status row only when they
 * changed. Console modes and code pages are saved and put back separately.
 */
#include "platform/windows/console_display.h"

#include "platform/common/cp437.h"

namespace win {

void ConsoleState::save(HANDLE input, HANDLE output) {
  input_ = input;
  output_ = output;
  // The call fails for a handle that is not a console, such as redirected input; the flag then
  // keeps restore from setting a mode never read.
  have_input_ = GetConsoleMode(input, &input_mode_) != 0;
  have_output_ = GetConsoleMode(output, &output_mode_) != 0;
  input_code_page_ = GetConsoleCP();
  output_code_page_ = GetConsoleOutputCP();
}

void ConsoleState::restore() {
  if (have_input_) SetConsoleMode(input_, input_mode_);
  if (have_output_) SetConsoleMode(output_, output_mode_);
  if (input_code_page_ != 0 && GetConsoleCP() != input_code_page_) SetConsoleCP(input_code_page_);
  if (output_code_page_ != 0 && GetConsoleOutputCP() != output_code_page_) SetConsoleOutputCP(output_code_page_);
}

ConsoleDisplay::~ConsoleDisplay() { restore(); }

// On false the original buffer is still the one displayed and no new handle is left open.
bool ConsoleDisplay::start(int rows, int columns) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(original_, &info)) return false;
  buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer_ == INVALID_HANDLE_VALUE) return false;
  if (!SetConsoleActiveScreenBuffer(buffer_)) {
    CloseHandle(buffer_);
    buffer_ = INVALID_HANDLE_VALUE;
    return false;
  }
  active_ = true;
  fit(rows, columns);
  return true;
}

// Asks for a window of the screen's size and a row for the status line; a
// console that cannot grow so far shows what fits.
void ConsoleDisplay::fit(int rows, int columns) {
  // Keeps the size asked for, not the size granted: present compares against it, so a console too
  // small for the screen is not refitted on every call.
  fitted_rows_ = rows;
  fitted_columns_ = columns;
  COORD largest = GetLargestConsoleWindowSize(buffer_);
  // A 25x80 screen asks for 26 rows by 80 columns. A largest size of 0 means the query failed, and
  // the request goes out uncapped.
  SHORT want_rows = SHORT(rows + 1), want_columns = SHORT(columns);
  if (largest.X > 0 && want_columns > largest.X) want_columns = largest.X;
  if (largest.Y > 0 && want_rows > largest.Y) want_rows = largest.Y;
  // The window must fit the buffer at every step: shrink it first, then
  // size the buffer, then open the window to it.
  SMALL_RECT tiny = {0, 0, 0, 0};
  SetConsoleWindowInfo(buffer_, TRUE, &tiny);
  SetConsoleScreenBufferSize(buffer_, COORD{want_columns, want_rows});
  SMALL_RECT window = {0, 0, SHORT(want_columns - 1), SHORT(want_rows - 1)};
  SetConsoleWindowInfo(buffer_, TRUE, &window);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(buffer_, &info)) {
    window_columns_ = SHORT(info.srWindow.Right - info.srWindow.Left + 1);
    window_rows_ = SHORT(info.srWindow.Bottom - info.srWindow.Top + 1);
  } else {
    window_columns_ = want_columns;
    window_rows_ = want_rows;
  }
  // Forces the next present to draw the cells afresh after the resize.
  version_shown_ = ~uint64_t(0);
  status_shown_.assign(1, '\xff');
}

void ConsoleDisplay::present(const pc::ScreenView& screen) {
  if (!active_) return;
  if (screen.rows != fitted_rows_ || screen.columns != fitted_columns_) fit(screen.rows, screen.columns);
  int rows = screen.rows < window_rows_ ? screen.rows : window_rows_;
  int columns = screen.columns < window_columns_ ? screen.columns : window_columns_;
  if (screen.version != version_shown_ && rows > 0 && columns > 0) {
    version_shown_ = screen.version;
    cells_.resize(size_t(rows) * size_t(columns));
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        // Source rows are always MAX_COLUMNS apart, while the output is packed to the visible
        // width, as the write call expects.
        const pc::Cell& cell = screen.cells[size_t(row) * pc::MAX_COLUMNS + size_t(column)];
        CHAR_INFO& out = cells_[size_t(row) * size_t(columns) + size_t(column)];
        out.Char.UnicodeChar = WCHAR(host::cp437_to_unicode(cell.character));
        // The PC attribute byte matches the console's low colour bits: foreground in bits 0-3,
        // background in 4-7.
        out.Attributes = cell.attribute;
      }
    }
    SMALL_RECT area = {0, 0, SHORT(columns - 1), SHORT(rows - 1)};
    WriteConsoleOutputW(buffer_, cells_.data(), COORD{SHORT(columns), SHORT(rows)}, COORD{0, 0}, &area);
  }
  std::string status = status_.text(window_columns_);
  // Without a row for it the status is taken as shown all the same, or
  // every wait would find it changed and present the screen again.
  if (status != status_shown_ && window_rows_ <= screen.rows) status_shown_ = status;
  if (status != status_shown_) {
    status_shown_ = status;
    std::vector<CHAR_INFO> line(static_cast<size_t>(window_columns_));
    for (size_t i = 0; i < line.size(); ++i) {
      // Text is cut at the window's width, and blanks overwrite the rest of a longer earlier
      // status.
      line[i].Char.UnicodeChar = i < status.size() ? WCHAR(static_cast<unsigned char>(status[i])) : L' ';
      line[i].Attributes = STATUS_ATTRIBUTE;
    }
    SMALL_RECT area = {0, SHORT(screen.rows), SHORT(window_columns_ - 1), SHORT(screen.rows)};
    WriteConsoleOutputW(buffer_, line.data(), COORD{window_columns_, 1}, COORD{0, 0}, &area);
  }
  // The cursor: hidden by a shape whose start is below its end, and
  // outside the screen.
  bool hidden = screen.cursor_start > screen.cursor_end;
  bool inside = screen.cursor_row >= 0 && screen.cursor_row < rows && screen.cursor_column >= 0 &&
                screen.cursor_column < columns;
  CONSOLE_CURSOR_INFO cursor;
  int lines = (screen.cursor_end & 0x1F) - (screen.cursor_start & 0x1F) + 1;
  cursor.dwSize = DWORD(lines >= 8 ? 100 : lines <= 1 ? 12 : lines * 100 / 8);
  cursor.bVisible = hidden || !inside ? FALSE : TRUE;
  SetConsoleCursorInfo(buffer_, &cursor);
  if (inside) SetConsoleCursorPosition(buffer_, COORD{SHORT(screen.cursor_column), SHORT(screen.cursor_row)});
}

void ConsoleDisplay::present_host_changes(const pc::ScreenView& screen, bool resized) {
  if (!active_) return;
  if (resized) fit(screen.rows, screen.columns);
  if (!resized && status_.text(window_columns_) == status_shown_) return;
  present(screen);
}

void ConsoleDisplay::bell() {
  if (!active_) return;
  DWORD written = 0;
  WriteConsoleW(buffer_, L"\a", 1, &written, nullptr);
}

// Clearing active_ first makes a second call, such as the destructor's, do nothing.
void ConsoleDisplay::restore() {
  if (!active_) return;
  active_ = false;
  SetConsoleActiveScreenBuffer(original_);
  CloseHandle(buffer_);
  buffer_ = INVALID_HANDLE_VALUE;
}

}  // namespace win
