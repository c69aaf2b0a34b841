// The Windows clock: QueryPerformanceCounter, and the idle wait in
// WaitForMultipleObjects on the backends' handles (a COM port's read event,
// the console input) and the clock's own wake-up event.
#ifndef TARVIK_PLATFORM_WINDOWS_WIN_CLOCK_H
#define TARVIK_PLATFORM_WINDOWS_WIN_CLOCK_H

#include <windows.h>

#include "platform/common/monotonic_time.h"
#include "platform/model/backends.h"

namespace win {

class WinClock : public pc::ClockBackend {
 public:
  static constexpr int MAX_HANDLES = 16;

  WinClock();
  ~WinClock() override;

  // Ends the current or the next wait at once (the console control handler
  // calls it from its own thread).
  void wake_up() { SetEvent(wake_); }

  // Called after every wait (the display shows the status line then).
  typedef void (*AfterWait)();
  void set_after_wait(AfterWait after) { after_wait_ = after; }

  uint64_t now_ns() override { return host::monotonic_ns(); }
  // Waits for the inputs' handles. A room needs none: a COM port's write
  // ends by itself, and the transmitter asks again when it is due.
  void wait(const pc::WaitHandle* inputs, size_t input_count, const pc::WaitHandle* rooms,
            size_t room_count, uint64_t deadline_ns) override;

 private:
  HANDLE wake_;
  AfterWait after_wait_ = nullptr;
};

}  // namespace win

#endif
