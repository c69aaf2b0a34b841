#include "platform/posix/monotonic_clock.h"

#include <poll.h>
#include <time.h>

#include "platform/posix/host_signals.h"

namespace host {

// CLOCK_MONOTONIC, in nanoseconds.
[[gnu::hot]] uint64_t monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace host

namespace posix {

namespace {

// A wait's word or a drained read holds for this long: bytes that come
// later are seen by the next wait, or by the read of the next service while
// the program is busy (the lines are serviced about once a millisecond).
constexpr uint64_t SEEN_HOLDS_NS = 1'000'000;
constexpr int SEEN_FDS = 64;

struct Seen {
  InputSeen what = InputSeen::unknown;
  uint64_t at_ns = 0;
};
Seen seen[SEEN_FDS];

void note_seen(int fd, InputSeen what, uint64_t now_ns) {
  if (fd >= 0 && fd < SEEN_FDS) seen[fd] = Seen{what, now_ns};
}

}  // namespace

[[gnu::hot]] InputSeen input_seen(int fd, uint64_t now_ns) {
  if (fd < 0 || fd >= SEEN_FDS) return InputSeen::unknown;
  const Seen& s = seen[fd];
  if (s.what == InputSeen::none && now_ns - s.at_ns >= SEEN_HOLDS_NS) return InputSeen::unknown;
  return s.what;
}

[[gnu::hot]] void input_taken(int fd, bool drained, uint64_t now_ns) {
  note_seen(fd, drained ? InputSeen::none : InputSeen::unknown, now_ns);
}

[[gnu::hot]] void MonotonicClock::wait(const pc::WaitHandle* inputs, size_t input_count,
                                       const pc::WaitHandle* rooms, size_t room_count,
                                       uint64_t deadline_ns) {
  uint64_t look_ns = before_wait_ ? before_wait_(deadline_ns) : pc::NEVER;
  constexpr size_t MAX_FDS = 32;
  pollfd fds[MAX_FDS];
  nfds_t count = 0;
  if (wake_fd() >= 0) fds[count++] = pollfd{wake_fd(), POLLIN, 0};
  for (size_t i = 0; i < input_count && count < MAX_FDS; ++i)
    if (inputs[i] >= 0) fds[count++] = pollfd{int(inputs[i]), POLLIN, 0};
  nfds_t input_end = count;
  for (size_t i = 0; i < room_count && count < MAX_FDS; ++i)
    if (rooms[i] >= 0) fds[count++] = pollfd{int(rooms[i]), POLLOUT, 0};

  int ready;
  uint64_t woken;
  for (;;) {
    bool looking = look_ns < deadline_ns;
    uint64_t until = looking ? look_ns : deadline_ns;
    timespec timeout;
    timespec* limit = nullptr;
    if (until != pc::NEVER) {
      uint64_t now = host::monotonic_ns();
      uint64_t left = until > now ? until - now : 0;
      timeout.tv_sec = static_cast<time_t>(left / 1000000000u);
      timeout.tv_nsec = static_cast<long>(left % 1000000000u);
      limit = &timeout;
    }
    ready = ppoll(fds, count, limit, nullptr);
    woken = host::monotonic_ns();
    // Nothing has ended the wait by the host's moment: it looks, and the
    // wait goes on to its own end.
    if (!looking || ready != 0 || woken < look_ns) break;
    look_ns = pc::NEVER;
    if (wait_look_) wait_look_();
  }
  for (nfds_t i = 0; i < count; ++i) {
    short events = ready > 0 ? fds[i].revents : 0;
    if (fds[i].fd == wake_fd()) {
      if (events & POLLIN) wake_drain();
      continue;
    }
    // A hang-up or an error is for the reader to find too.
    if (i < input_end && ready >= 0)
      note_seen(fds[i].fd, events ? InputSeen::ready : InputSeen::none, woken);
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) && trouble_) trouble_(fds[i].fd);
  }
  if (after_wait_) after_wait_();
}

}  // namespace posix
