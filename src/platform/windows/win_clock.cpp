#include "platform/windows/win_clock.h"

#include <mmsystem.h>

namespace host {

// The performance counter, in nanoseconds.
uint64_t monotonic_ns() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uint64_t ticks = uint64_t(counter.QuadPart), rate = uint64_t(frequency.QuadPart);
  return ticks / rate * 1'000'000'000ull + ticks % rate * 1'000'000'000ull / rate;
}

}  // namespace host

namespace win {

WinClock::WinClock() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  // Waits end on the millisecond, not on the scheduler's 15.6 ms tick: the
  // receive time-outs and the transmitter's pace are counted in ticks and
  // character times.
  timeBeginPeriod(1);
}

WinClock::~WinClock() {
  timeEndPeriod(1);
  CloseHandle(wake_);
}

void WinClock::wait(const pc::WaitHandle* inputs, size_t input_count, const pc::WaitHandle*, size_t,
                    uint64_t deadline_ns) {
  HANDLE waited[MAX_HANDLES + 1];
  DWORD count = 0;
  waited[count++] = wake_;
  for (size_t i = 0; i < input_count && count <= MAX_HANDLES; ++i)
    if (inputs[i] != pc::NO_WAIT_HANDLE) waited[count++] = reinterpret_cast<HANDLE>(inputs[i]);
  DWORD timeout = INFINITE;
  if (deadline_ns != pc::NEVER) {
    uint64_t now = host::monotonic_ns();
    // Rounded up: a wait that ends before the deadline would only wait again.
    uint64_t ms = deadline_ns <= now ? 0 : (deadline_ns - now + 999'999) / 1'000'000;
    timeout = ms < INFINITE ? DWORD(ms) : INFINITE - 1;
  }
  WaitForMultipleObjects(count, waited, FALSE, timeout);
  if (after_wait_) after_wait_();
}

}  // namespace win

