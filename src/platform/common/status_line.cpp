#include "platform/common/status_line.h"

namespace host {

namespace {
constexpr char GAP[] = "  ";
constexpr char NOTE_GAP[] = "  |  ";
constexpr char ELLIPSIS[] = "...";
constexpr char HOT_KEYS[] = "F1 exit  F2 send  F3 capture";
constexpr char LEAVE_KEY[] = "F1 exit";  // what is left of the hot keys when room is short

constexpr size_t length(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}
}  // namespace

std::string shorten_middle(const std::string& path, size_t width) {
  if (path.size() <= width) return path;
  size_t mark = sizeof ELLIPSIS - 1;
  if (width <= mark) return path.substr(path.size() - width);
  size_t kept = width - mark;
  size_t head = kept / 2;
  return path.substr(0, head) + ELLIPSIS + path.substr(path.size() - (kept - head));
}

std::string status_line(const StatusParts& parts, size_t width) {
  // How to leave is never crowded out: its room at the right end is kept
  // before anything else is placed.
  size_t kept = parts.hot_keys ? length(GAP) + length(LEAVE_KEY) : 0;
  size_t room = width > kept ? width - kept : 0;

  std::string text = parts.port;
  if (!parts.state.empty()) text += (text.empty() ? "" : " ") + parts.state;
  for (const std::string& flag : parts.flags) text += GAP + flag;
  if (!parts.device.empty()) {
    size_t used = text.size() + length(GAP);
    size_t left = room > used ? room - used : 0;
    if (left < STATUS_PATH_LEAST) left = STATUS_PATH_LEAST;
    text += GAP + shorten_middle(parts.device, left);
  }
  for (const std::string& note : parts.notes) text += NOTE_GAP + note;
  for (const std::string& hint : parts.hints)
    if (text.size() + length(NOTE_GAP) + hint.size() + kept <= width) text += NOTE_GAP + hint;

  if (parts.hot_keys) {
    const char* keys = text.size() + length(NOTE_GAP) + length(HOT_KEYS) <= width ? HOT_KEYS : LEAVE_KEY;
    size_t keys_length = length(keys);
    if (width >= keys_length) {
      // Cut what does not fit, keeping a gap before the keys.
      size_t before = width - keys_length;
      if (text.size() + length(GAP) > before) text.resize(before > length(GAP) ? before - length(GAP) : 0);
      text.resize(before, ' ');
      text += keys;
    }
  }
  if (text.size() > width) text.resize(width);
  return text;
}

}  // namespace host
