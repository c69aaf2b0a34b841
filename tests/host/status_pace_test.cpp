// The status line's pace: compared within a wait that has just followed a
// wake-up, once it has lasted a moment; never by splitting a wait that ends
// by itself soon; before the wait once it has waited long.
#include "platform/common/status_pace.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t MS = 1'000'000;
constexpr uint64_t NEVER = pc::NEVER;

TEST(StatusPace, ComparesWithinALongWaitBeforeAShortOneAndOnceDueForLong) {
  struct Case {
    const char* what;
    uint64_t due_since, now, deadline, expected;
  };
  const Case cases[] = {
      {"a key's wait, which nothing else ends", 1000 * MS, 1000 * MS, NEVER, 1002 * MS},
      {"a long time-out", 1000 * MS, 1000 * MS, 1500 * MS, 1002 * MS},
      {"the next tick", 1000 * MS, 1000 * MS, 1055 * MS, NEVER},
      {"a character time", 1000 * MS, 1000 * MS, 1000 * MS + 200'000, NEVER},
      {"a deadline that has passed", 1000 * MS, 1000 * MS, 990 * MS, NEVER},
      {"due for long, before the next tick", 1000 * MS, 1031 * MS, 1086 * MS, 1031 * MS},
      {"due for long, before a key's wait", 1000 * MS, 1030 * MS, NEVER, 1030 * MS},
  };
  for (const Case& c : cases) {
    host::StatusPace pace;
    if (c.due_since != c.now) {
      EXPECT_EQ(pace.look_at(c.due_since, c.due_since + MS), NEVER) << c.what;
    }
    EXPECT_EQ(pace.look_at(c.now, c.deadline), c.expected) << c.what;
  }
}

TEST(StatusPace, ALookStartsTheNextSpell) {
  host::StatusPace pace;
  // Waits that end on time by themselves: the status is compared every
  // other tick at most, and never by a wake-up of its own.
  EXPECT_EQ(pace.look_at(0, 55 * MS), NEVER);
  EXPECT_EQ(pace.look_at(55 * MS, 110 * MS), 55 * MS);
  pace.looked();
  EXPECT_EQ(pace.look_at(110 * MS, 165 * MS), NEVER);
  // Then a key, and a wait for nothing in particular.
  EXPECT_EQ(pace.look_at(120 * MS, NEVER), 122 * MS);
}

}  // namespace
