// The screen emulator over any byte stream, on screens of several shapes:
// after every byte its cursor lies inside its screen, and every call it
// makes addresses cells inside it (checked where the calls are made).
//
// Input: one byte that picks the screen (mode, rows, columns) and whether
// someone else changes the video mode part-way, then the bytes to show.
#include <cstddef>
#include <cstdint>

#include "console/screen.h"
#include "fuzz_pc.h"

namespace {

struct Shape {
  uint8_t mode;
  int rows;
  int columns;
};
constexpr Shape SHAPES[] = {
    {3, 25, 80}, {3, 43, 80}, {3, 50, 80}, {1, 25, 40}, {7, 25, 80},
    {3, 60, 132}, {0, 25, 40}, {3, 24, 80},
};
constexpr uint8_t OTHER_MODES[] = {1, 3, 7, 0, 2, 6, 4, 0x13};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Shape& shape = SHAPES[data[0] & 7];
  bool mode_change = (data[0] & 0x08) != 0;
  uint8_t other_mode = OTHER_MODES[(data[0] >> 4) & 7];
  data++;
  size--;

  pctest::Config config;
  config.video_mode = shape.mode;
  config.rows = shape.rows;
  config.columns = shape.columns;
  fuzz::fresh_pc(config);
  screen_init();
  fuzz::check_screen_state();

  size_t change_at = size / 2;
  for (size_t i = 0; i < size; ++i) {
    if (mode_change && i == change_at) pctest::set_video_mode_behind_program(other_mode);
    con_putc(data[i]);
    fuzz::check_screen_state();
  }
  return 0;
}
