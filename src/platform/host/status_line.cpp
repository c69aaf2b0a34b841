/*
 * Builds the status line from left to right in order of importance, so that the final cut to the
 * width takes the least important text first. Only the device's path is shortened to make room.
 */
#include "platform/host/status_line.h"

namespace host {

namespace {
constexpr char GAP[] = "  ";
constexpr char NOTE_GAP[] = "  |  ";
constexpr char ELLIPSIS[] = "...";
constexpr char HOT_KEYS[] = "F1 exit  F2 send  F3 capture";
}  // namespace

std::string shorten_middle(const std::string& path, size_t width) {
  if (path.size() <= width) return path;
  size_t mark = sizeof ELLIPSIS - 1;
  if (width <= mark) return path.substr(path.size() - width);
  size_t kept = width - mark;
  size_t head = kept / 2;
  // With a width of 16, 13 characters are kept: the first 6 and the last 7, the odd one going to
  // the end.
  return path.substr(0, head) + ELLIPSIS + path.substr(path.size() - (kept - head));
}

std::string status_line(const StatusParts& parts, size_t width) {
  std::string text = parts.port;
  if (!parts.state.empty()) text += (text.empty() ? "" : " ") + parts.state;
  for (const std::string& flag : parts.flags) text += GAP + flag;
  if (!parts.device.empty()) {
    size_t used = text.size() + sizeof GAP - 1;
    size_t room = width > used ? width - used : 0;
    // This may push the text past the width; the cut at the end then takes the excess.
    if (room < STATUS_PATH_LEAST) room = STATUS_PATH_LEAST;
    text += GAP + shorten_middle(parts.device, room);
  }
  for (const std::string& note : parts.notes) text += NOTE_GAP + note;
  // The hot keys at the right end, only where they fit whole.
  size_t keys = sizeof HOT_KEYS - 1;
  // At a width of 80 the 28 characters of the keys start at column 52, so the text may have at
  // most 47 before the gap.
  if (parts.hot_keys && text.size() + sizeof NOTE_GAP - 1 + keys <= width) {
    text.resize(width - keys, ' ');
    text += HOT_KEYS;
  }
  if (text.size() > width) text.resize(width);
  return text;
}

}  // namespace host
