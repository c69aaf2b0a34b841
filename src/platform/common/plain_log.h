// The display without a terminal: what the program draws, as plain text
// lines on stdout. A row is written when the cursor leaves it downwards (a
// line feed, a wrap) or when it scrolls off the top (told by the screen as
// it happens), and again only when it changed; what is still pending is
// written at the end. Glyphs are written
// as UTF-8, trailing blanks cut, runs of empty lines as one.
#ifndef TARVIK_PLATFORM_COMMON_PLAIN_LOG_H
#define TARVIK_PLATFORM_COMMON_PLAIN_LOG_H

#include <cstdio>
#include <string>
#include <vector>

#include "platform/model/backends.h"

namespace host {

class PlainLog : public pc::DisplayBackend {
 public:
  // Writes to out (stdout in the program); the screen to take at the end
  // comes from final_screen when given.
  typedef pc::ScreenView (*ScreenSource)();
  explicit PlainLog(std::FILE* out, ScreenSource final_screen = nullptr)
      : out_(out), final_screen_(final_screen) {}

  void present(const pc::ScreenView& screen) override;
  // Every row that scrolls off is written before it goes, so a burst of
  // more lines than the screen holds between two showings loses none.
  void rows_leaving(const pc::ScreenView& screen, int count) override;
  void bell() override {}
  void restore() override;

  // Takes the screen and writes every row not yet written as it stands.
  void finish(const pc::ScreenView& screen);
  // The error of the first write that failed (a full disk), or 0: the
  // output is not whole.
  int write_error() const { return write_error_; }

 private:
  struct Row {
    std::string text;    // as last seen
    std::string logged;  // as last written at this place
    bool was_logged = false;
  };
  std::string row_text(const pc::ScreenView& screen, int row) const;
  void emit(const std::string& text);
  void flush();
  int write_error_ = 0;
  void log_row(Row& row, const std::string& text);
  void take(const pc::ScreenView& screen);

  std::FILE* out_;
  ScreenSource final_screen_;
  std::vector<Row> rows_;
  int cursor_row_ = 0;
  bool last_was_empty_ = false;
  bool finished_ = false;
  uint64_t version_ = ~uint64_t(0);
};

}  // namespace host

#endif
