// The time in front of captured lines: the two settings, their formats, and
// a setting that names neither.
#include "platform/common/capture_stamp.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

namespace {

// Shared by the tests in this namespace through fake_clock, which takes no argument and just
// returns it; a test sets it before asking for a stamp.
uint64_t fake_now = 0;
uint64_t fake_clock() { return fake_now; }

std::string stamp_of(host::CaptureStamp& stamp) {
  char out[64];
  // The string is built from the returned length, so the trailing space is kept and compared too.
  return std::string(out, stamp.stamp(out, sizeof out));
}

TEST(CaptureStamp, MillisecondsSinceTheStart) {
  std::string problem;
  std::unique_ptr<host::CaptureStamp> stamp(host::CaptureStamp::from_setting("ms", fake_clock, 5'000'000, &problem));
  ASSERT_NE(stamp, nullptr);
  // The start is 5'000'000 ns, so that clock value reads 0.000. 39'022'500 ns later is 39.0225 ms
  // and must print as 39.022: cut off, not rounded. Numbers are right-aligned in 14 columns with
  // one space after, and a whole day still fits.
  const struct {
    uint64_t now_ns;
    const char* text;
  } cases[] = {{5'000'000, "         0.000 "},
               {5'000'000 + 39'022'500, "        39.022 "},
               {5'000'000 + 86'400'000'000'000ull, "  86400000.000 "}};
  for (const auto& c : cases) {
    fake_now = c.now_ns;
    EXPECT_EQ(stamp_of(*stamp), c.text);
  }
}

TEST(CaptureStamp, WallClockToTheMillisecond) {
  std::string problem;
  std::unique_ptr<host::CaptureStamp> stamp(host::CaptureStamp::from_setting("clock", fake_clock, 0, &problem));
  ASSERT_NE(stamp, nullptr);
  // The time of day can't be foreseen, so only its shape is checked; regex_match must match the
  // whole string, including the closing space.
  EXPECT_TRUE(std::regex_match(stamp_of(*stamp), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3} ")));
}

TEST(CaptureStamp, OnlyTheTwoSettingsStamp) {
  // A null pointer stands for a variable that is not set. Neither it nor an empty value is a
  // mistake, so no stamp is made and no problem is reported.
  for (const char* setting : {static_cast<const char*>(nullptr), ""}) {
    std::string problem;
    EXPECT_EQ(host::CaptureStamp::from_setting(setting, fake_clock, 0, &problem), nullptr);
    EXPECT_EQ(problem, "");
  }
  std::string problem;
  EXPECT_EQ(host::CaptureStamp::from_setting("MS", fake_clock, 0, &problem), nullptr);
  EXPECT_EQ(problem, "TARVIK_CAPTURE_TIME: 'MS' is not ms or clock; captured lines are not stamped");
}

TEST(CaptureStamp, AShortRoomIsNotOverrun) {
  host::CaptureStamp stamp(host::CaptureStamp::Kind::since_start, fake_clock, 0);
  fake_now = 123'456'789;
  char out[8] = {};
  // At 123.456 ms the full text would begin with seven spaces. A room of 6 yields 5 characters,
  // all of them still padding, and the returned length counts what was written, not what was
  // wanted.
  size_t length = stamp.stamp(out, 6);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(std::string(out, length), "     ");
}

}  // namespace
