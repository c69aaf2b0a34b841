// The modelled text screen on the Windows console: the cells written with
// WriteConsoleOutputW as CP437 glyphs with the PC's attribute byte (the
// console's attribute word has the same layout: foreground in the low
// nibble, background in the high one), the cursor and its shape, and the
// status line below the screen. The program draws on a screen buffer of
// its own, so the console shows what it showed before once it leaves; the
// console modes and code pages found at the start are put back too.
#ifndef TARVIK_PLATFORM_WINDOWS_CONSOLE_DISPLAY_H
#define TARVIK_PLATFORM_WINDOWS_CONSOLE_DISPLAY_H

#include <windows.h>

#include <string>
#include <vector>

#include "platform/common/display_status.h"
#include "platform/model/backends.h"

namespace win {

// What the console was like when the program started, put back on every
// way out (safe to call more than once, and from the control handler).
class ConsoleState {
 public:
  void save(HANDLE input, HANDLE output);
  void restore();

 private:
  HANDLE input_ = INVALID_HANDLE_VALUE, output_ = INVALID_HANDLE_VALUE;
  DWORD input_mode_ = 0, output_mode_ = 0;
  bool have_input_ = false, have_output_ = false;
  UINT input_code_page_ = 0, output_code_page_ = 0;
};

class ConsoleDisplay : public pc::DisplayBackend {
 public:
  static constexpr WORD STATUS_ATTRIBUTE = 0x70;  // black on grey

  explicit ConsoleDisplay(HANDLE original_output) : original_(original_output) {}
  ~ConsoleDisplay() override;

  // Takes over the console with a screen buffer of its own, asking the
  // window to grow to the screen and a status line; false when it cannot.
  bool start(int rows, int columns);
  // The status line's text for the window's width, asked for at every present.
  void set_status_source(host::DisplayStatus::Source source) { status_.set_source(source); }

  void present(const pc::ScreenView& screen) override;
  // After a wait: shows what the host changed (the status line, a resize).
  void present_host_changes(const pc::ScreenView& screen, bool resized);
  void bell() override;
  void set_status(const char* text) override { status_.set_note(text); }
  void restore() override;

 private:
  void fit(int rows, int columns);

  HANDLE original_;
  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  bool active_ = false;
  SHORT window_rows_ = 0, window_columns_ = 0;
  int fitted_rows_ = 0, fitted_columns_ = 0;
  host::DisplayStatus status_;
  std::string status_shown_;
  uint64_t version_shown_ = ~uint64_t(0);
  std::vector<CHAR_INFO> cells_;
};

}  // namespace win

#endif
