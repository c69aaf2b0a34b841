#include "platform/windows/console_keys.h"

#include "platform/common/cp437.h"

namespace win {

namespace {

// The keys without a character, by virtual key: the BIOS's scan codes alone,
// with Shift, with Ctrl and with Alt (the keyboard sends one code for each
// key; the BIOS tells the combinations apart).
struct ExtendedKey {
  uint16_t virtual_key;
  uint8_t scan[4];
};
constexpr ExtendedKey EXTENDED_KEYS[] = {
    {VK_UP, {0x48, 0x48, 0x8D, 0x98}},     {VK_DOWN, {0x50, 0x50, 0x91, 0xA0}},
    {VK_LEFT, {0x4B, 0x4B, 0x73, 0x9B}},   {VK_RIGHT, {0x4D, 0x4D, 0x74, 0x9D}},
    {VK_HOME, {0x47, 0x47, 0x77, 0x97}},   {VK_END, {0x4F, 0x4F, 0x75, 0x9F}},
    {VK_PRIOR, {0x49, 0x49, 0x84, 0x99}},  {VK_NEXT, {0x51, 0x51, 0x76, 0xA1}},
    {VK_INSERT, {0x52, 0x52, 0x92, 0xA2}}, {VK_DELETE, {0x53, 0x53, 0x93, 0xA3}},
    {VK_F1, {0x3B, 0x54, 0x5E, 0x68}},     {VK_F2, {0x3C, 0x55, 0x5F, 0x69}},
    {VK_F3, {0x3D, 0x56, 0x60, 0x6A}},     {VK_F4, {0x3E, 0x57, 0x61, 0x6B}},
    {VK_F5, {0x3F, 0x58, 0x62, 0x6C}},     {VK_F6, {0x40, 0x59, 0x63, 0x6D}},
    {VK_F7, {0x41, 0x5A, 0x64, 0x6E}},     {VK_F8, {0x42, 0x5B, 0x65, 0x6F}},
    {VK_F9, {0x43, 0x5C, 0x66, 0x70}},     {VK_F10, {0x44, 0x5D, 0x67, 0x71}},
    {VK_F11, {0x85, 0x87, 0x89, 0x8B}},    {VK_F12, {0x86, 0x88, 0x8A, 0x8C}},
    {0, {0, 0, 0, 0}},
};

// Keys that only change the shift state, and Ctrl-Break, which comes as a
// break through the control handler.
constexpr uint16_t NO_KEYSTROKE[] = {VK_SHIFT,  VK_CONTROL, VK_MENU, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL,
                                     VK_LWIN,   VK_RWIN,    VK_APPS, VK_CANCEL,  VK_PAUSE,   0};

// Alt with a key of the top row: the BIOS's own codes.
struct AltCode {
  uint8_t scan;  // the key's scan code
  uint8_t code;  // what the BIOS gives with Alt
};
constexpr AltCode ALT_CODES[] = {
    {0x02, 0x78}, {0x03, 0x79}, {0x04, 0x7A}, {0x05, 0x7B}, {0x06, 0x7C}, {0x07, 0x7D}, {0x08, 0x7E},
    {0x09, 0x7F}, {0x0A, 0x80}, {0x0B, 0x81}, {0x0C, 0x82}, {0x0D, 0x83}, {0x0F, 0xA5}, {0, 0},
};

// Keys whose character some consoles leave out of the event (wine's gives
// Esc without its 0x1B).
struct ControlKey {
  uint16_t virtual_key;
  wchar_t character;
};
constexpr ControlKey CONTROL_KEYS[] = {
    {VK_ESCAPE, 0x1B}, {VK_RETURN, 0x0D}, {VK_BACK, 0x08}, {VK_TAB, 0x09}, {0, 0},
};

constexpr uint8_t SHIFT_FLAG_LEFT = host::SHIFT_FLAG_LEFT;
constexpr uint8_t SHIFT_FLAG_CTRL = host::SHIFT_FLAG_CTRL;
constexpr uint8_t SHIFT_FLAG_ALT = host::SHIFT_FLAG_ALT;

host::KeyEvent make_key(uint8_t scan, uint8_t character, uint8_t flags) {
  return host::KeyEvent{uint16_t((scan << 8) | character), flags};
}

}  // namespace

bool pc_keystroke(uint16_t scan_code, uint16_t virtual_key, wchar_t character, uint32_t control_state,
                  host::KeyEvent* key) {
  for (const uint16_t* v = NO_KEYSTROKE; *v != 0; ++v)
    if (*v == virtual_key) return false;
  bool shift = (control_state & SHIFT_PRESSED) != 0;
  bool ctrl = (control_state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  bool alt = (control_state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  // AltGr (right Alt, reported with left Ctrl) typing a character is that
  // character, not a combination.
  if ((control_state & RIGHT_ALT_PRESSED) && (control_state & LEFT_CTRL_PRESSED) && character >= 0x20) {
    alt = false;
    ctrl = false;
  }
  uint8_t flags = uint8_t((shift ? SHIFT_FLAG_LEFT : 0) | (ctrl ? SHIFT_FLAG_CTRL : 0) | (alt ? SHIFT_FLAG_ALT : 0));
  uint8_t scan = uint8_t(scan_code & 0xFF);

  for (const ExtendedKey* e = EXTENDED_KEYS; e->virtual_key != 0; ++e) {
    if (e->virtual_key != virtual_key) continue;
    int column = alt ? 3 : ctrl ? 2 : shift ? 1 : 0;
    *key = make_key(e->scan[column], 0, flags);
    return true;
  }
  if (alt) {
    for (const AltCode* a = ALT_CODES; a->scan != 0; ++a)
      if (a->scan == scan) {
        *key = make_key(a->code, 0, flags);
        return true;
      }
    if (scan == 0x39) {
      *key = make_key(0x39, ' ', flags);  // Alt-Space keeps its character
      return true;
    }
    if (scan == 0) return false;
    *key = make_key(scan, 0, flags);
    return true;
  }
  for (const ControlKey* c = CONTROL_KEYS; character == 0 && !ctrl && c->virtual_key != 0; ++c)
    if (c->virtual_key == virtual_key) character = c->character;
  if (character == 0) {
    if (ctrl && scan == 0x03) {  // Ctrl-2: the NUL character
      *key = make_key(0x03, 0, flags);
      return true;
    }
    return false;  // a dead key, or a key this keyboard has no code for
  }
  int code = host::unicode_to_cp437(char32_t(character));
  if (character < 0x80) code = character;
  if (code < 0) return false;
  if (scan == 0) {
    // A character that came without a key (pasted, or typed as a code):
    // the key of a US layout that gives it, as the terminal backends do.
    if (code < 0x80) {
      host::KeyEvent typed = host::ascii_keystroke(uint8_t(code));
      *key = make_key(uint8_t(typed.keystroke >> 8), uint8_t(code), uint8_t(flags | typed.shift_flags));
    } else {
      *key = make_key(0, uint8_t(code), flags);
    }
    return true;
  }
  *key = make_key(scan, uint8_t(code), flags);
  return true;
}

void ConsoleKeys::read_events() {
  DWORD available = 0;
  if (!GetNumberOfConsoleInputEvents(input_, &available) || available == 0) return;
  INPUT_RECORD records[64];
  DWORD count = 0;
  if (!ReadConsoleInputW(input_, records, available < 64 ? available : 64, &count)) return;
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) resized_ = true;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    host::KeyEvent key;
    if (!pc_keystroke(k.wVirtualScanCode, k.wVirtualKeyCode, k.uChar.UnicodeChar, k.dwControlKeyState, &key))
      continue;
    for (WORD repeat = 0; repeat < (k.wRepeatCount > 0 ? k.wRepeatCount : 1); ++repeat) waiting_.push_back(key);
  }
}

bool ConsoleKeys::poll(uint16_t* keystroke, uint8_t* shift_flags) {
  if (waiting_.empty()) read_events();
  if (waiting_.empty()) return false;
  *keystroke = waiting_.front().keystroke;
  *shift_flags = waiting_.front().shift_flags;
  waiting_.pop_front();
  return true;
}

bool ConsoleKeys::take_resized() {
  bool resized = resized_;
  resized_ = false;
  return resized;
}

}  // namespace win
