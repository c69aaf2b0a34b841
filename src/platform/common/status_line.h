// The status line below the screen, fitted to the terminal's width: what
// the user must know first (the port and its speed, or why it cannot be
// used), what is running (a hold, capture, a send, a script), then the
// device's path, shortened in its middle when room is short, other notes,
// and at the right end how to leave (all the hot keys where there is room).
// A hint gives way to everything else but the other hot keys.
#ifndef TARVIK_PLATFORM_COMMON_STATUS_LINE_H
#define TARVIK_PLATFORM_COMMON_STATUS_LINE_H

#include <string>
#include <vector>

namespace host {

struct StatusParts {
  std::string port;                // "COM1"
  std::string state;               // "57600 8N1", "busy: in use by pid 4242 (minicom)"
  std::string device;              // the device's path; may be empty
  std::vector<std::string> flags;  // "HELD (Ctrl-Q resumes)", "CAPTURE", "SEND", "SCRIPT (F1 leaves)"
  std::vector<std::string> notes;  // the other ports' problems
  std::vector<std::string> hints;  // shown only where they fit whole beside how to leave
  bool hot_keys = true;            // the hot keys work now
};

// Fewer characters than this are never left of a shortened path.
constexpr size_t STATUS_PATH_LEAST = 16;

std::string status_line(const StatusParts& parts, size_t width);

// The path cut to width characters by taking out its middle, so that both
// the folder it is in and the end of its name stay readable.
std::string shorten_middle(const std::string& path, size_t width);

}  // namespace host

#endif
