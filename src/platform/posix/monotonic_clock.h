// The host clock: CLOCK_MONOTONIC, and an idle wait in poll() on the
// machine's descriptors and the signal wake-up pipe.
#ifndef TARVIK_PLATFORM_POSIX_MONOTONIC_CLOCK_H
#define TARVIK_PLATFORM_POSIX_MONOTONIC_CLOCK_H

#include "platform/common/monotonic_time.h"
#include "platform/model/backends.h"

namespace posix {

// What the last wait saw of a descriptor's input, so that its reader need
// not ask the kernel again at once: ready (read it without a poll), none
// (the wait ended without input a moment ago, or a read just took all
// there was: nothing to read yet), or unknown (ask).
enum class InputSeen { unknown, ready, none };
InputSeen input_seen(int fd, uint64_t now_ns);
// A read took from fd; drained: it got less than it asked for.
void input_taken(int fd, bool drained, uint64_t now_ns);

class MonotonicClock : public pc::ClockBackend {
 public:
  // Told about a descriptor that reported a hang-up or an error, so that its
  // owner can notice the loss instead of the wait returning at once forever.
  typedef void (*TroubleHandler)(int fd);
  void set_trouble_handler(TroubleHandler handler) { trouble_ = handler; }
  // Called after every wait: what changed outside the screen (the terminal's
  // size, the status line) can be shown then.
  typedef void (*AfterWait)();
  void set_after_wait(AfterWait after) { after_wait_ = after; }
  // Called before every wait, with its deadline: what the program changed
  // without drawing (a hold, capture switched on) is to reach the status
  // line. It returns a moment within the wait at which the host looks for
  // that (the look), if nothing has ended the wait by then; pc::NEVER when
  // it has looked already or looks in a later wait.
  typedef uint64_t (*BeforeWait)(uint64_t deadline_ns);
  typedef void (*WaitLook)();
  void set_before_wait(BeforeWait before, WaitLook look) {
    before_wait_ = before;
    wait_look_ = look;
  }

  uint64_t now_ns() override { return host::monotonic_ns(); }
  // The handles are descriptors; the wait is ppoll with the signals'
  // wake-up pipe beside them.
  void wait(const pc::WaitHandle* inputs, size_t input_count, const pc::WaitHandle* rooms,
            size_t room_count, uint64_t deadline_ns) override;

 private:
  TroubleHandler trouble_ = nullptr;
  AfterWait after_wait_ = nullptr;
  BeforeWait before_wait_ = nullptr;
  WaitLook wait_look_ = nullptr;
};

}  // namespace posix

#endif
