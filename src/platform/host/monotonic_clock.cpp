/*
 * Tells monotonic time in nanoseconds and sleeps until a descriptor is ready, a signal wakes it or
 * an absolute deadline passes. Each wait runs the before hook, polls once, reports troubled
 * descriptors and ends with the after hook, even when the poll fails or times out.
 */
#include "platform/host/monotonic_clock.h"

#include <poll.h>
#include <time.h>

#include "platform/host/host_signals.h"

namespace host {

uint64_t monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void MonotonicClock::wait(const pc::WaitHandle* inputs, size_t input_count,
                          const pc::WaitHandle* rooms, size_t room_count, uint64_t deadline_ns) {
  if (before_wait_) before_wait_();
  constexpr size_t MAX_FDS = 32;
  pollfd fds[MAX_FDS];
  nfds_t count = 0;
  // Goes in first, so a long list of handles cannot crowd it out of the array.
  if (wake_fd() >= 0) fds[count++] = pollfd{wake_fd(), POLLIN, 0};
  for (size_t i = 0; i < input_count && count < MAX_FDS; ++i)
    if (inputs[i] >= 0) fds[count++] = pollfd{int(inputs[i]), POLLIN, 0};
  for (size_t i = 0; i < room_count && count < MAX_FDS; ++i)
    if (rooms[i] >= 0) fds[count++] = pollfd{int(rooms[i]), POLLOUT, 0};

  timespec timeout;
  timespec* limit = nullptr;
  if (deadline_ns != pc::NEVER) {
    uint64_t now = monotonic_ns();
    // A deadline already past gives 0, a poll that returns at once, where the subtraction would
    // wrap to a huge wait.
    uint64_t left = deadline_ns > now ? deadline_ns - now : 0;
    timeout.tv_sec = static_cast<time_t>(left / 1000000000u);
    timeout.tv_nsec = static_cast<long>(left % 1000000000u);
    limit = &timeout;
  }
  int ready = ppoll(fds, count, limit, nullptr);
  // An interrupted ppoll returns -1, and the results are then not looked at.
  for (nfds_t i = 0; ready > 0 && i < count; ++i) {
    if (fds[i].fd == wake_fd()) {
      if (fds[i].revents & POLLIN) wake_drain();
    } else if ((fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) && trouble_) {
      trouble_(fds[i].fd);
    }
  }
  if (after_wait_) after_wait_();
}

}  // namespace host
