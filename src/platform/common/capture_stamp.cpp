/*
 * Makes the time prefix for captured lines, as time since a start or as local clock time.
 * from_setting fixes the kind once and gives null when nothing is to be stamped, with a problem
 * text only for an unknown value.
 */
#include "platform/common/capture_stamp.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace host {

CaptureStamp* CaptureStamp::from_setting(const char* setting, MonotonicNs now, uint64_t start_ns,
                                         std::string* problem) {
  if (setting == nullptr || *setting == '\0') return nullptr;
  std::string value = setting;
  if (value == "ms") return new CaptureStamp(Kind::since_start, now, start_ns);
  if (value == "clock") return new CaptureStamp(Kind::wall_clock, now, start_ns);
  *problem = "TARVIK_CAPTURE_TIME: '" + value + "' is not ms or clock; captured lines are not stamped";
  return nullptr;
}

size_t CaptureStamp::stamp(char* out, size_t room) {
  int length = 0;
  if (kind_ == Kind::since_start) {
    uint64_t ns = now_() - start_ns_;
    // Whole milliseconds, then the microseconds left over: 1234567890 ns prints as 1234.567,
    // padded on the left.
    length = std::snprintf(out, room, "%10llu.%03u ", static_cast<unsigned long long>(ns / 1000000),
                           static_cast<unsigned>(ns / 1000 % 1000));
  } else {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    length = std::snprintf(out, room, "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min, local.tm_sec,
                           static_cast<int>(ms));
  }
  if (length < 0) return 0;
  // snprintf returns the length it wanted, so a cut text counts as the room - 1 characters really
  // written; room must be at least 1.
  return static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room - 1;
}

}  // namespace host
