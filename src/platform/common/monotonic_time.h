// The host's monotonic time, which every host provides: the host-neutral
// backends (the network line, the line trace, the capture stamps) read the
// clock through this one declaration, and each host defines it beside its
// own clock (CLOCK_MONOTONIC on POSIX, the performance counter on Windows).
#ifndef TARVIK_PLATFORM_COMMON_MONOTONIC_TIME_H
#define TARVIK_PLATFORM_COMMON_MONOTONIC_TIME_H

#include <cstdint>

namespace host {

// Nanoseconds since an arbitrary start, never going back.
uint64_t monotonic_ns();

}  // namespace host

#endif
