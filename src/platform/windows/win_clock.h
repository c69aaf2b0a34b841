// The Windows clock: QueryPerformanceCounter, and the idle wait in
// WaitForMultipleObjects. The model's wait seam speaks of descriptors; on
// Windows a backend's descriptor is a token this clock handed out for one
// of its handles (a COM port's read event, the console input), so the model
// decides what is waited on exactly as it does on Linux.
#ifndef TARVIK_PLATFORM_WINDOWS_WIN_CLOCK_H
#define TARVIK_PLATFORM_WINDOWS_WIN_CLOCK_H

#include <windows.h>

#include "platform/model/backends.h"

namespace win {

uint64_t monotonic_ns();

class WinClock : public pc::ClockBackend {
 public:
  static constexpr int MAX_HANDLES = 16;

  WinClock();
  ~WinClock() override;

  // A token to give as a backend's descriptor for handle; -1 when full.
  int add_handle(HANDLE handle);
  // Ends the current or the next wait at once (the console control handler
  // calls it from its own thread).
  void wake_up() { SetEvent(wake_); }

  // Called after every wait (the display shows the status line then).
  typedef void (*AfterWait)();
  void set_after_wait(AfterWait after) { after_wait_ = after; }

  uint64_t now_ns() override { return monotonic_ns(); }
  // Waits for the handles of the read tokens. A write token needs no
  // handle: the COM port says in next_event_ns when its output frees.
  void wait(const int* read_fds, size_t read_count, const int* write_fds,
            size_t write_count, uint64_t deadline_ns) override;

 private:
  HANDLE handles_[MAX_HANDLES] = {};
  int count_ = 0;
  HANDLE wake_;
  AfterWait after_wait_ = nullptr;
};

}  // namespace win

#endif
