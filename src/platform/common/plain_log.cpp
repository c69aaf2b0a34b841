#include "platform/common/plain_log.h"

#include <cerrno>

#include "platform/common/cp437.h"

namespace host {

std::string PlainLog::row_text(const pc::ScreenView& screen, int row) const {
  std::string text;
  const pc::Cell* cells = screen.cells + row * pc::MAX_COLUMNS;
  int end = screen.columns;
  auto blank = [](uint8_t c) { return c == ' ' || c == 0x00 || c == 0xFF; };
  while (end > 0 && blank(cells[end - 1].character)) --end;
  for (int column = 0; column < end; ++column) {
    char bytes[4];
    uint8_t c = cells[column].character;
    size_t length = utf8_encode(blank(c) ? U' ' : cp437_to_unicode(c), bytes);
    text.append(bytes, length);
  }
  return text;
}

void PlainLog::emit(const std::string& text) {
  if (text.empty() && last_was_empty_) return;
  last_was_empty_ = text.empty();
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
}

void PlainLog::flush() {
  if ((std::fflush(out_) != 0 || std::ferror(out_)) && write_error_ == 0) write_error_ = errno != 0 ? errno : EIO;
}

void PlainLog::log_row(Row& row, const std::string& text) {
  if (row.was_logged && row.logged == text) return;
  emit(text);
  row.logged = text;
  row.was_logged = true;
}

// How far the screen scrolled since it was last seen: the smallest k for
// which the rows above the old cursor row reappear k rows higher. When none
// does, the screen was cleared, drawn over or scrolled further than can be
// told; rows are then compared with what was written at their place.
void PlainLog::take(const pc::ScreenView& screen) {
  int rows = screen.rows;
  std::vector<std::string> now(static_cast<size_t>(rows));
  for (int row = 0; row < rows; ++row) now[static_cast<size_t>(row)] = row_text(screen, row);
  int cursor = screen.cursor_row < 0 ? 0 : (screen.cursor_row >= rows ? rows - 1 : screen.cursor_row);
  if (static_cast<int>(rows_.size()) != rows) {
    rows_.assign(static_cast<size_t>(rows), Row());
    cursor_row_ = 0;
  }

  int scrolled = -1;
  for (int k = 0; k <= cursor_row_; ++k) {
    bool fits = true;
    if (k < cursor_row_) {
      for (int row = 0; row + k < cursor_row_ && fits; ++row)
        fits = now[static_cast<size_t>(row)] == rows_[static_cast<size_t>(row + k)].text;
    } else if (k > 0) {
      // Only the old cursor row is left to go by: it must now stand on top,
      // as it was or written on.
      const std::string& pending = rows_[static_cast<size_t>(k)].text;
      fits = !pending.empty() && now[0].compare(0, pending.size(), pending) == 0;
    }
    if (fits) {
      scrolled = k;
      break;
    }
  }
  if (scrolled > 0) {
    for (int row = 0; row < scrolled; ++row)  // gone off the top
      log_row(rows_[static_cast<size_t>(row)], rows_[static_cast<size_t>(row)].text);
    rows_.erase(rows_.begin(), rows_.begin() + scrolled);
    rows_.resize(static_cast<size_t>(rows));
  } else if (scrolled < 0) {
    for (int row = 0; row <= cursor_row_; ++row) {  // drawn over before written
      Row& old = rows_[static_cast<size_t>(row)];
      if (!old.text.empty() && old.text != now[static_cast<size_t>(row)]) log_row(old, old.text);
    }
  }
  for (int row = 0; row < cursor; ++row)  // left by the cursor
    log_row(rows_[static_cast<size_t>(row)], now[static_cast<size_t>(row)]);
  for (int row = 0; row < rows; ++row) rows_[static_cast<size_t>(row)].text = now[static_cast<size_t>(row)];
  cursor_row_ = cursor;
}

void PlainLog::present(const pc::ScreenView& screen) {
  if (finished_ || screen.version == version_) return;
  version_ = screen.version;
  take(screen);
  flush();
}

void PlainLog::rows_leaving(const pc::ScreenView& screen, int count) {
  if (finished_) return;
  take(screen);  // the screen as it stands before the scroll
  int rows = static_cast<int>(rows_.size());
  if (count > rows) count = rows;
  for (int row = 0; row < count; ++row) log_row(rows_[static_cast<size_t>(row)], rows_[static_cast<size_t>(row)].text);
  rows_.erase(rows_.begin(), rows_.begin() + count);
  rows_.resize(static_cast<size_t>(rows));
  cursor_row_ = cursor_row_ > count ? cursor_row_ - count : 0;
}

void PlainLog::finish(const pc::ScreenView& screen) {
  if (finished_) return;
  version_ = ~uint64_t(0);
  present(screen);
  finished_ = true;
  int last = static_cast<int>(rows_.size()) - 1;
  while (last >= 0 && rows_[static_cast<size_t>(last)].text.empty()) --last;
  for (int row = 0; row <= last; ++row) log_row(rows_[static_cast<size_t>(row)], rows_[static_cast<size_t>(row)].text);
  flush();
}

void PlainLog::restore() {
  if (finished_) return;
  if (final_screen_) {
    finish(final_screen_());
  } else {
    finished_ = true;
    flush();
  }
}

}  // namespace host
