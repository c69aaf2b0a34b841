// Calls of the program into the platform, seen on their way (the link
// wraps them): every file name the program opens must lie inside the
// sandbox, so that no input can touch the host's files; every cell the
// screen emulator addresses must lie inside its screen.
#include <cstring>
#include <string>

#include "console/screen.h"
#include "fuzz_pc.h"
#include "platform/model/backends.h"
#include "platform/platform.h"

// The originals, under the names the linker gives them.
extern "C" {
DosFile* __real__Z8dos_openPKcS0_(const char* name, const char* mode);
uint8_t __real__Z15file_attributesPKcPt(const char* name, uint16_t* attributes);
void __real__Z16video_set_cursorhhh(uint8_t page, uint8_t row, uint8_t column);
void __real__Z15video_scroll_uphhhhhh(uint8_t lines, uint8_t attribute, uint8_t top,
                                      uint8_t left, uint8_t bottom, uint8_t right);
void __real__Z17video_scroll_downhhhhhh(uint8_t lines, uint8_t attribute, uint8_t top,
                                        uint8_t left, uint8_t bottom, uint8_t right);
void __real__Z16video_write_charhhht(uint8_t page, uint8_t character, uint8_t attribute,
                                     uint16_t count);
void __real__Z11script_stepv();
}

namespace fuzz {
namespace {
uint64_t idle_turn_count = 0;
}
uint64_t idle_turns() { return idle_turn_count; }
}  // namespace fuzz

namespace {

bool has_parent_step(const char* name) {
  std::string text(name);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  size_t start = 0;
  for (;;) {
    size_t end = text.find('/', start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// The host name for a name the program gives: a path inside the sandbox
// as it stands, a plain name inside the sandbox; "" for anything else.
std::string sandboxed(const char* name) {
  if (name == nullptr || has_parent_step(name)) return std::string();
  const std::string& home = fuzz::sandbox();
  if (std::strncmp(name, home.c_str(), home.size()) == 0 && name[home.size()] == '/') return name;
  if (name[0] == 0 || std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr)
    return std::string();
  return home + "/" + name;
}

// The rows a clear may reach: the emulator's own, and the standard 25 that
// a reset clears on a screen of fewer rows.
uint8_t last_clear_row() { return screen_state.last_row > 24 ? screen_state.last_row : 24; }

void check_window(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  fuzz::check(top <= bottom && left <= right, "a scroll window has its corners in order");
  fuzz::check(bottom <= last_clear_row() && bottom < pc::MAX_ROWS, "a scroll window ends on the screen");
  fuzz::check(right <= screen_state.last_col && right < pc::MAX_COLUMNS,
              "a scroll window ends in the last column or before");
}

}  // namespace

extern "C" {

DosFile* __wrap__Z8dos_openPKcS0_(const char* name, const char* mode) {
  std::string path = sandboxed(name);
  if (path.empty()) return nullptr;
  return __real__Z8dos_openPKcS0_(path.c_str(), mode);
}

uint8_t __wrap__Z15file_attributesPKcPt(const char* name, uint16_t* attributes) {
  std::string path = sandboxed(name);
  if (path.empty()) return 0;
  return __real__Z15file_attributesPKcPt(path.c_str(), attributes);
}

void __wrap__Z16video_set_cursorhhh(uint8_t page, uint8_t row, uint8_t column) {
  fuzz::check(page == 0, "the cursor is set on page 0");
  fuzz::check(row <= screen_state.last_row && column <= screen_state.last_col,
              "the cursor is set inside the screen");
  __real__Z16video_set_cursorhhh(page, row, column);
}

void __wrap__Z15video_scroll_uphhhhhh(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                                      uint8_t bottom, uint8_t right) {
  check_window(top, left, bottom, right);
  __real__Z15video_scroll_uphhhhhh(lines, attribute, top, left, bottom, right);
}

void __wrap__Z17video_scroll_downhhhhhh(uint8_t lines, uint8_t attribute, uint8_t top,
                                        uint8_t left, uint8_t bottom, uint8_t right) {
  check_window(top, left, bottom, right);
  __real__Z17video_scroll_downhhhhhh(lines, attribute, top, left, bottom, right);
}

void __wrap__Z16video_write_charhhht(uint8_t page, uint8_t character, uint8_t attribute,
                                     uint16_t count) {
  fuzz::check(page == 0 && count == 1, "one character is drawn at a time on page 0");
  __real__Z16video_write_charhhht(page, character, attribute, count);
}

// The terminal loop's idle turn ends with the script step: a run stopped
// right after it stops between two turns, never inside one.
void __wrap__Z11script_stepv() {
  ++fuzz::idle_turn_count;
  __real__Z11script_stepv();
}

}  // extern "C"
