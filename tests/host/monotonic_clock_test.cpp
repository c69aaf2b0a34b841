// The host clock's wait and the host's look within it: a wait that nothing
// ends by the moment the host asked for is looked at once and goes on to
// its own end; a wait that input ends first is never looked at.
#include "platform/posix/monotonic_clock.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t MS = 1'000'000;

uint64_t look_after_ns = pc::NEVER;  // from the wait's start; NEVER: no look
int looks = 0;
uint64_t looked_at_ns = 0;

uint64_t before_wait(uint64_t) {
  return look_after_ns == pc::NEVER ? pc::NEVER : host::monotonic_ns() + look_after_ns;
}
void look() {
  ++looks;
  looked_at_ns = host::monotonic_ns();
}

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
};

TEST(MonotonicClock, LooksOnceWithinAWaitThatLastsAndNotInOneThatInputEnds) {
  posix::MonotonicClock clock;
  clock.set_before_wait(before_wait, look);
  Pipe input;
  pc::WaitHandle handle = input.fds[0];

  look_after_ns = 1 * MS;
  looks = 0;
  uint64_t start = host::monotonic_ns();
  clock.wait(&handle, 1, nullptr, 0, start + 20 * MS);
  uint64_t end = host::monotonic_ns();
  EXPECT_EQ(looks, 1);
  EXPECT_GE(looked_at_ns, start + 1 * MS);
  EXPECT_GE(end, start + 20 * MS) << "the look ended the wait";

  looks = 0;
  ASSERT_EQ(write(input.fds[1], "k", 1), 1);
  start = host::monotonic_ns();
  clock.wait(&handle, 1, nullptr, 0, start + 5000 * MS);
  EXPECT_EQ(looks, 0) << "a key that ended the wait waited for the look";
  EXPECT_LT(host::monotonic_ns(), start + 4000 * MS);
  EXPECT_EQ(posix::input_seen(input.fds[0], host::monotonic_ns()), posix::InputSeen::ready);

  // A host that needs no look: the wait is the deadline's alone.
  look_after_ns = pc::NEVER;
  char byte;
  ASSERT_EQ(read(input.fds[0], &byte, 1), 1);
  start = host::monotonic_ns();
  clock.wait(&handle, 1, nullptr, 0, start + 5 * MS);
  EXPECT_EQ(looks, 0);
  EXPECT_GE(host::monotonic_ns(), start + 5 * MS);
}

}  // namespace
