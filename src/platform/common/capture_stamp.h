// The time in front of each captured line, as TARVIK_CAPTURE_TIME asks:
// "ms", the milliseconds since the program started (the clock the line
// trace counts from, so the two line up), or "clock", the local wall clock
// to the millisecond. Shared by the Linux and Windows programs.
#ifndef TARVIK_PLATFORM_COMMON_CAPTURE_STAMP_H
#define TARVIK_PLATFORM_COMMON_CAPTURE_STAMP_H

#include <cstdint>
#include <string>

#include "platform/model/backends.h"

namespace host {

class CaptureStamp : public pc::LineStamp {
 public:
  enum class Kind { since_start, wall_clock };
  typedef uint64_t (*MonotonicNs)();

  // The stamp the setting names; null (with the reason when the setting
  // is not empty and names none) when lines are not to be stamped.
  static CaptureStamp* from_setting(const char* setting, MonotonicNs now, uint64_t start_ns, std::string* problem);

  CaptureStamp(Kind kind, MonotonicNs now, uint64_t start_ns) : kind_(kind), now_(now), start_ns_(start_ns) {}
  // "   1234.567 " (milliseconds, at least ten wide) or "18:27:16.123 ".
  size_t stamp(char* out, size_t room) override;

 private:
  Kind kind_;
  MonotonicNs now_;
  uint64_t start_ns_;
};

}  // namespace host

#endif
