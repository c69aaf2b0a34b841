/*
 * Turns a terminal's bytes into PC keystrokes. feed() or took() adds bytes to one buffer; next()
 * has parse_sequence read its start as plain ASCII, UTF-8 or an escape sequence, then drops the
 * bytes used. An ESC may be the Esc key or the start of a sequence, so a parser can answer that it
 * needs more. next() then returns false, and the caller has to call it again when bytes arrive or
 * deadline_ns() passes, after which the bytes are settled as they stand.
 */
#include "platform/common/key_decoder.h"

#include <cstring>

#include "platform/common/cp437.h"

namespace host {
namespace {

// In alphabetical order: letters index it from 'a', and the control codes 0x01-0x1A by their value
// minus one.
constexpr uint8_t LETTER_SCAN[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Punctuation of a US layout: the key's scan code and whether Shift gives it.
struct Punctuation {
  char character;
  uint8_t scan;
  bool shifted;
};
// The entry with character 0 ends the search in find_punctuation and has to stay last. Digits are
// missing because their scan codes are computed.
constexpr Punctuation PUNCTUATION[] = {
    {' ', 0x39, false}, {'-', 0x0C, false}, {'_', 0x0C, true},  {'=', 0x0D, false},
    {'+', 0x0D, true},  {'[', 0x1A, false}, {'{', 0x1A, true},  {']', 0x1B, false},
    {'}', 0x1B, true},  {';', 0x27, false}, {':', 0x27, true},  {'\'', 0x28, false},
    {'"', 0x28, true},  {'`', 0x29, false}, {'~', 0x29, true},  {'\\', 0x2B, false},
    {'|', 0x2B, true},  {',', 0x33, false}, {'<', 0x33, true},  {'.', 0x34, false},
    {'>', 0x34, true},  {'/', 0x35, false}, {'?', 0x35, true},  {'!', 0x02, true},
    {'@', 0x03, true},  {'#', 0x04, true},  {'$', 0x05, true},  {'%', 0x06, true},
    {'^', 0x07, true},  {'&', 0x08, true},  {'*', 0x09, true},  {'(', 0x0A, true},
    {')', 0x0B, true},  {0, 0, false},
};

// The keys without a character: their scan codes alone, with Shift, with
// Ctrl and with Alt.
enum ExtendedKey {
  // The order matters: the values index the rows of EXTENDED_SCAN, and the parsers reach function
  // keys by adding to KEY_F1 and KEY_F6. KEY_NONE is the row count as well as the answer for no
  // key, so it must be last and must not be passed to extended_keystroke.
  KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_END, KEY_PGUP, KEY_PGDN,
  KEY_INS, KEY_DEL, KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7,
  KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12, KEY_NONE,
};
constexpr uint8_t EXTENDED_SCAN[KEY_NONE][4] = {
    {0x48, 0x48, 0x8D, 0x98},  // up
    {0x50, 0x50, 0x91, 0xA0},  // down
    {0x4B, 0x4B, 0x73, 0x9B},  // left
    {0x4D, 0x4D, 0x74, 0x9D},  // right
    {0x47, 0x47, 0x77, 0x97},  // home
    {0x4F, 0x4F, 0x75, 0x9F},  // end
    {0x49, 0x49, 0x84, 0x99},  // page up
    {0x51, 0x51, 0x76, 0xA1},  // page down
    {0x52, 0x52, 0x92, 0xA2},  // insert
    {0x53, 0x53, 0x93, 0xA3},  // delete
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71},  // F1-F10
    {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},  // F11, F12
};

// Modifier bits as xterm counts them (its parameter minus one).
constexpr unsigned MOD_SHIFT = 1;
constexpr unsigned MOD_ALT = 2;
// A parameter of 6 gives 5, which is Ctrl with Shift.
constexpr unsigned MOD_CTRL = 4;
// Treated as Alt wherever modifiers are tested.
constexpr unsigned MOD_META = 8;

constexpr KeyEvent make_key(uint8_t scan, uint8_t character, uint8_t flags) {
  // Scan code above, character below: Enter is 0x1C0D.
  return KeyEvent{static_cast<uint16_t>((scan << 8) | character), flags};
}

uint8_t flags_of(unsigned mods) {
  uint8_t flags = 0;
  if (mods & MOD_SHIFT) flags |= SHIFT_FLAG_LEFT;
  if (mods & (MOD_ALT | MOD_META)) flags |= SHIFT_FLAG_ALT;
  if (mods & MOD_CTRL) flags |= SHIFT_FLAG_CTRL;
  return flags;
}

KeyEvent extended_keystroke(ExtendedKey key, unsigned mods) {
  int column = 0;
  // A key has one code however many modifiers are held: Alt wins over Ctrl, and Ctrl over Shift.
  // The flags still carry them all, so Ctrl-Shift-Up is 0x8D00 with both flags set.
  if (mods & (MOD_ALT | MOD_META)) {
    column = 3;
  } else if (mods & MOD_CTRL) {
    column = 2;
  } else if (mods & MOD_SHIFT) {
    column = 1;
  }
  return make_key(EXTENDED_SCAN[key][column], 0, flags_of(mods));
}

const Punctuation* find_punctuation(uint8_t c) {
  for (const Punctuation* p = PUNCTUATION; p->character != 0; ++p)
    if (static_cast<uint8_t>(p->character) == c) return p;
  return nullptr;
}

bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Setting bit 0x20 makes a capital small: 'C' becomes 'c', index 2, scan code 0x2E. Only valid
// after is_letter, or the index leaves the table.
uint8_t letter_scan(uint8_t c) { return LETTER_SCAN[(c | 0x20) - 'a']; }

// ESC followed by a character: the key typed with Alt.
KeyEvent alt_keystroke(uint8_t c) {
  // With Alt the character is 0 and the scan code alone names the key: Alt-X is 0x2D00. A capital
  // means that Shift was held too.
  if (is_letter(c))
    return make_key(letter_scan(c), 0, SHIFT_FLAG_ALT | (c < 'a' ? SHIFT_FLAG_LEFT : 0));
  // Alt with a digit has scan codes of its own, not the digit key's: Alt-1 is 0x7800, the code
  // keystroke_leaves looks for.
  if (c >= '1' && c <= '9') return make_key(static_cast<uint8_t>(0x78 + (c - '1')), 0, SHIFT_FLAG_ALT);
  switch (c) {
    case '0': return make_key(0x81, 0, SHIFT_FLAG_ALT);
    case '-': return make_key(0x82, 0, SHIFT_FLAG_ALT);
    case '=': return make_key(0x83, 0, SHIFT_FLAG_ALT);
    case 0x08:
    case 0x7F: return make_key(0x0E, 0, SHIFT_FLAG_ALT);
    case 0x09: return make_key(0xA5, 0, SHIFT_FLAG_ALT);
    case 0x0D: return make_key(0x1C, 0, SHIFT_FLAG_ALT);
    case 0x1B: return make_key(0x01, 0, SHIFT_FLAG_ALT);
    case ' ': return make_key(0x39, ' ', SHIFT_FLAG_ALT);
    default: break;
  }
  // Comes after the switch, which has already taken 0x08, 0x09 and 0x0D as Backspace, Tab and
  // Enter. ESC 0x18 ends here as Ctrl-Alt-X.
  if (c >= 0x01 && c <= 0x1A)
    return make_key(LETTER_SCAN[c - 1], 0, SHIFT_FLAG_ALT | SHIFT_FLAG_CTRL);
  if (const Punctuation* p = find_punctuation(c))
    return make_key(p->scan, 0, SHIFT_FLAG_ALT | (p->shifted ? SHIFT_FLAG_LEFT : 0));
  KeyEvent key = ascii_keystroke(c);
  key.shift_flags |= SHIFT_FLAG_ALT;
  return key;
}

// A character reported with modifiers (CSI u and xterm's modifyOtherKeys).
bool character_keystroke(unsigned code, unsigned mods, KeyEvent* key) {
  // Beyond ASCII there is no scan code to give, only the character's code in the PC's set. Without
  // one the result is false, and the caller drops the sequence.
  if (code >= 0x80) {
    int pc = unicode_to_cp437(code);
    if (pc < 0) return false;
    *key = make_key(0, static_cast<uint8_t>(pc), flags_of(mods));
    return true;
  }
  uint8_t c = static_cast<uint8_t>(code);
  if (mods & (MOD_ALT | MOD_META)) {
    if ((mods & MOD_CTRL) && is_letter(c)) c = static_cast<uint8_t>(c & 0x1F);
    *key = alt_keystroke(c);
  } else if ((mods & MOD_CTRL) && is_letter(c)) {
    *key = ascii_keystroke(static_cast<uint8_t>(c & 0x1F));
  } else {
    *key = ascii_keystroke(c);
  }
  // Adds the modifiers the character alone cannot show: Ctrl-Shift-C becomes 0x03, which implies
  // Ctrl, and Shift comes from here.
  key->shift_flags |= flags_of(mods);
  return true;
}

// ---- Sequences ---------------------------------------------------------------

struct Parsed {
  // When set, nothing is decided and the bytes stay in the buffer; the other fields then mean
  // nothing.
  bool need_more;
  // Counted from the pointer the parser was given, so a caller that skipped a prefix adds its
  // length. At least 1 by the time next() sees it, or its loop would not end.
  size_t used;
  bool has_key;
  KeyEvent key;
};
constexpr Parsed NEED_MORE = {true, 0, false, {0, 0}};
constexpr size_t SEQUENCE_MAX = 32;

Parsed consumed(size_t used) { return Parsed{false, used, false, {0, 0}}; }
Parsed with_key(size_t used, KeyEvent key) { return Parsed{false, used, true, key}; }

// The numbering skips 16 and 22, hence the separate runs: 15 is F5, 17 is F6 and 21 is F10.
ExtendedKey tilde_key(unsigned number) {
  switch (number) {
    case 1: case 7: return KEY_HOME;
    case 2: return KEY_INS;
    case 3: return KEY_DEL;
    case 4: case 8: return KEY_END;
    case 5: return KEY_PGUP;
    case 6: return KEY_PGDN;
    case 11: case 12: case 13: case 14: case 15:
      return static_cast<ExtendedKey>(KEY_F1 + (number - 11));
    case 17: case 18: case 19: case 20: case 21:
      return static_cast<ExtendedKey>(KEY_F6 + (number - 17));
    case 23: return KEY_F11;
    case 24: return KEY_F12;
    default: return KEY_NONE;
  }
}

ExtendedKey final_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    case 'H': return KEY_HOME;
    case 'F': return KEY_END;
    case 'P': return KEY_F1;
    case 'Q': return KEY_F2;
    case 'R': return KEY_F3;
    case 'S': return KEY_F4;
    default: return KEY_NONE;
  }
}

// The bytes after ESC [. extra_mods: Alt when the sequence had an ESC before it.
Parsed parse_csi(const uint8_t* q, size_t n, unsigned extra_mods) {
  if (n == 0) return NEED_MORE;
  if (q[0] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (n < 2) return NEED_MORE;
    if (q[1] >= 'A' && q[1] <= 'E')
      return with_key(2, extended_keystroke(static_cast<ExtendedKey>(KEY_F1 + (q[1] - 'A')), extra_mods));
    // Drops the second bracket only; the byte after it is read afresh as a key.
    return consumed(1);
  }
  // A sequence is parameter bytes (0x30-0x3F), then intermediate bytes (0x20-0x2F), then one final
  // byte. After both loops i is the final byte's index.
  size_t i = 0;
  while (i < n && q[i] >= 0x30 && q[i] <= 0x3F) ++i;
  while (i < n && q[i] >= 0x20 && q[i] <= 0x2F) ++i;
  // No final byte yet. Once 32 or more bytes have come without one, they are thrown away instead
  // of holding up the keys behind them.
  if (i == n) return i >= SEQUENCE_MAX ? consumed(n) : NEED_MORE;
  uint8_t final_byte = q[i];
  // The offending byte is not counted as used, so an ESC that interrupts a sequence still starts
  // its own.
  if (final_byte < 0x40 || final_byte > 0x7E) return consumed(i);  // broken off
  size_t used = i + 1;
  // Must come before the final byte is looked at: a device attributes answer such as ESC [ ? 1 ; 2
  // c would otherwise pass for Shift-Right.
  if (i > 0 && q[0] >= '<' && q[0] <= '?') return consumed(used);  // private reports

  unsigned params[3] = {0, 0, 0};
  bool given[3] = {false, false, false};
  size_t index = 0;
  bool sub_parameter = false;
  // Reads up to three numbers: "1;5" gives 1 and 5, so ESC [ 1 ; 5 A is Ctrl-Up. Anything after
  // the third is ignored.
  for (size_t k = 0; k < i && q[k] <= 0x3F; ++k) {
    if (q[k] == ';') {
      if (++index >= 3) break;
      sub_parameter = false;
    } else if (q[k] == ':') {
      // Digits after a colon are skipped until the next semicolon, so "97:65;5" reads as 97 and 5.
      sub_parameter = true;
    } else if (q[k] >= '0' && q[k] <= '9' && !sub_parameter) {
      // Digits stop counting once the value reaches 100000, so it stays below 1000000 and cannot
      // overflow.
      if (params[index] < 100000) params[index] = params[index] * 10 + (q[k] - '0');
      given[index] = true;
    }
  }
  unsigned first = given[0] ? params[0] : 1;
  // A missing or zero second number means no modifiers; without the test, 0 minus 1 would set
  // every bit.
  unsigned mods = (given[1] && params[1] > 0 ? params[1] - 1 : 0) | extra_mods;

  KeyEvent key;
  switch (final_byte) {
    case '~':
    case '^':
    case '@': {
      // xterm's modifyOtherKeys puts the character third: ESC [ 27 ; 5 ; 99 ~ is code 99 with
      // Ctrl, which comes out as Ctrl-C, 0x2E03.
      if (final_byte == '~' && first == 27 && given[2])
        return character_keystroke(params[2], mods, &key) ? with_key(used, key) : consumed(used);
      if (final_byte == '^') mods |= MOD_CTRL;              // rxvt: Ctrl
      if (final_byte == '@') mods |= MOD_CTRL | MOD_SHIFT;  // rxvt: Ctrl-Shift
      ExtendedKey ext = tilde_key(first);
      if (ext == KEY_NONE) return consumed(used);
      return with_key(used, extended_keystroke(ext, mods));
    }
    case 'u':
      return character_keystroke(first, mods, &key) ? with_key(used, key) : consumed(used);
    case 'Z':
      // Back-tab: the final byte itself stands for Shift, so it is added here.
      return with_key(used, make_key(0x0F, 0, flags_of(mods | MOD_SHIFT)));
    // rxvt sends the arrows with Shift as small letters.
    case 'a': return with_key(used, extended_keystroke(KEY_UP, mods | MOD_SHIFT));
    case 'b': return with_key(used, extended_keystroke(KEY_DOWN, mods | MOD_SHIFT));
    case 'c': return with_key(used, extended_keystroke(KEY_RIGHT, mods | MOD_SHIFT));
    case 'd': return with_key(used, extended_keystroke(KEY_LEFT, mods | MOD_SHIFT));
    default: break;
  }
  ExtendedKey ext = final_key(final_byte);
  if (ext == KEY_NONE) return consumed(used);
  return with_key(used, extended_keystroke(ext, mods));
}

// The bytes after ESC O.
Parsed parse_ss3(const uint8_t* q, size_t n, unsigned extra_mods) {
  size_t i = 0;
  // Some terminals put the modifier number before the final byte: ESC O 5 P is 5 minus 1, Ctrl,
  // with F1, so 0x5E00.
  unsigned modifier = 0;
  while (i < n && q[i] >= '0' && q[i] <= '9') modifier = modifier * 10 + (q[i++] - '0');
  if (i == n) return i >= SEQUENCE_MAX ? consumed(n) : NEED_MORE;
  uint8_t final_byte = q[i];
  if (final_byte < 0x40 || final_byte > 0x7E) return consumed(i);  // broken off
  size_t used = i + 1;
  unsigned mods = (modifier > 0 ? modifier - 1 : 0) | extra_mods;
  if (final_byte >= 'a' && final_byte <= 'd') {  // rxvt: Ctrl with the arrows
    static constexpr ExtendedKey ARROWS[4] = {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT};
    return with_key(used, extended_keystroke(ARROWS[final_byte - 'a'], mods | MOD_CTRL));
  }
  if (final_byte == 'M') return with_key(used, ascii_keystroke(0x0D));  // keypad Enter
  static constexpr char KEYPAD[] = "*+,-./0123456789";  // ESC O j .. ESC O y
  // The string follows the letters from 'j': 'p' is index 6, which is '0', and 'y' is index 15,
  // '9'.
  if (final_byte >= 'j' && final_byte <= 'y')
    return with_key(used, ascii_keystroke(static_cast<uint8_t>(KEYPAD[final_byte - 'j'])));
  ExtendedKey ext = final_key(final_byte);
  if (ext == KEY_NONE) return consumed(used);
  return with_key(used, extended_keystroke(ext, mods));
}

// Reads one UTF-8 character. Bytes that cannot start one are dropped singly, so reading picks up
// again at the next good byte.
Parsed parse_utf8(const uint8_t* p, size_t n, bool settle) {
  uint8_t lead = p[0];
  size_t length;
  char32_t c;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return consumed(1);
  }
  for (size_t k = 1; k < length; ++k) {
    if (k >= n) return settle ? consumed(1) : NEED_MORE;
    // Only the lead byte is dropped, as the byte that broke the character may be a key itself.
    if ((p[k] & 0xC0) != 0x80) return consumed(1);
    // Each following byte adds six bits: C3 A9 gives 3 << 6 | 0x29, which is 0xE9.
    c = (c << 6) | (p[k] & 0x3F);
  }
  // Longer forms than needed are refused, such as E0 80 80 for 0. Two-byte ones cannot occur,
  // since the leads start at C2.
  bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return consumed(length);
  int code = unicode_to_cp437(c);
  if (code < 0) return consumed(length);
  return with_key(length, make_key(0, static_cast<uint8_t>(code), 0));
}

Parsed parse_sequence(const uint8_t* p, size_t n, bool settle, unsigned extra_mods);

Parsed parse_escape(const uint8_t* p, size_t n, bool settle, unsigned extra_mods) {
  // A lone ESC is the Esc key only when nothing has followed it in time.
  if (n == 1) return settle ? with_key(1, ascii_keystroke(0x1B)) : NEED_MORE;
  uint8_t c = p[1];
  if (c == '[' || c == 'O') {
    Parsed r = c == '[' ? parse_csi(p + 2, n - 2, extra_mods) : parse_ss3(p + 2, n - 2, extra_mods);
    if (!r.need_more) {
      r.used += 2;
      return r;
    }
    if (!settle) return NEED_MORE;
    // Nothing followed the bracket or the O, so it was a key typed with Alt and not the start of a
    // sequence.
    if (n == 2) return with_key(2, alt_keystroke(c));  // Alt-[ or Alt-O
    return consumed(n);                                // a sequence cut short
  }
  // The test of extra_mods keeps the call below to one level: the inner ESC cannot take a further
  // one as its prefix.
  if (c == 0x1B && extra_mods == 0) {  // ESC ESC: Alt with a sequence, or two Escs
    // Only the first ESC is used; the second stays and is judged again on its own.
    if (n == 2) return settle ? with_key(1, ascii_keystroke(0x1B)) : NEED_MORE;
    if (p[2] == '[' || p[2] == 'O') {
      Parsed r = parse_escape(p + 1, n - 1, settle, MOD_ALT);
      if (!r.need_more) r.used += 1;
      return r;
    }
    // The second ESC is left to join what follows: ESC ESC x gives Esc and then Alt-X.
    return with_key(1, ascii_keystroke(0x1B));
  }
  // The byte starts a UTF-8 character, which parse_utf8 must see whole, so only the ESC is taken.
  if (c >= 0x80) return with_key(1, ascii_keystroke(0x1B));
  return with_key(2, alt_keystroke(c));
}

Parsed parse_sequence(const uint8_t* p, size_t n, bool settle, unsigned extra_mods) {
  if (p[0] == 0x1B) return parse_escape(p, n, settle, extra_mods);
  if (p[0] < 0x80) return with_key(1, ascii_keystroke(p[0]));
  return parse_utf8(p, n, settle);
}

}  // namespace

[[gnu::hot]] KeyEvent ascii_keystroke(uint8_t c) {
  switch (c) {
    case 0x00: return make_key(0x03, 0, SHIFT_FLAG_CTRL);  // Ctrl-2 (Ctrl-@)
    case 0x08:
    case 0x7F: return make_key(0x0E, 0x08, 0);             // Backspace
    case 0x09: return make_key(0x0F, 0x09, 0);             // Tab
    case 0x0A: return make_key(0x24, 0x0A, SHIFT_FLAG_CTRL);  // Ctrl-J
    case 0x0D: return make_key(0x1C, 0x0D, 0);             // Enter
    case 0x1B: return make_key(0x01, 0x1B, 0);             // Esc
    case 0x1C: return make_key(0x2B, 0x1C, SHIFT_FLAG_CTRL);
    case 0x1D: return make_key(0x1B, 0x1D, SHIFT_FLAG_CTRL);
    case 0x1E: return make_key(0x07, 0x1E, SHIFT_FLAG_CTRL);
    case 0x1F: return make_key(0x0C, 0x1F, SHIFT_FLAG_CTRL);
    default: break;
  }
  // The switch has already returned for 0, so the index cannot fall below the table. Ctrl-C gives
  // LETTER_SCAN[2], 0x2E03.
  if (c <= 0x1A) return make_key(LETTER_SCAN[c - 1], c, SHIFT_FLAG_CTRL);
  if (is_letter(c)) return make_key(letter_scan(c), c, c < 'a' ? SHIFT_FLAG_LEFT : 0);
  if (c >= '1' && c <= '9') return make_key(static_cast<uint8_t>(0x02 + (c - '1')), c, 0);
  if (c == '0') return make_key(0x0B, c, 0);
  if (const Punctuation* p = find_punctuation(c))
    return make_key(p->scan, c, p->shifted ? SHIFT_FLAG_LEFT : 0);
  return make_key(0, c, 0);
}

[[gnu::hot]] void KeyDecoder::feed(const uint8_t* bytes, size_t count, uint64_t now_ns) {
  // Bytes that do not fit are dropped, not kept for later.
  if (count > room()) count = room();
  std::memcpy(buffer_ + count_, bytes, count);
  count_ += count;
  // An empty read must not restart the wait that settles a lone ESC.
  if (count > 0) last_byte_ns_ = now_ns;
}

// Counts bytes that already stand in the buffer behind the earlier ones; unlike feed() it copies
// nothing.
[[gnu::hot]] void KeyDecoder::took(size_t count, uint64_t now_ns) {
  if (count > room()) count = room();
  count_ += count;
  if (count > 0) last_byte_ns_ = now_ns;
}

[[gnu::hot]] bool KeyDecoder::next(KeyEvent* key, uint64_t now_ns) {
  while (count_ > 0) {
    // A full buffer is settled at once, since no byte could be added to complete the sequence.
    // When settled, the parsers always use up something, so the buffer cannot stay stuck.
    bool settle = now_ns >= last_byte_ns_ + ESC_WAIT_NS || count_ == CAPACITY;
    Parsed r = parse_sequence(buffer_, count_, settle, 0);
    if (r.need_more) return false;
    drop(r.used);
    // A sequence that gives no key is passed over, and the loop goes on with the bytes behind it.
    if (r.has_key) {
      *key = r.key;
      return true;
    }
  }
  return false;
}

[[gnu::hot]] uint64_t KeyDecoder::deadline_ns() const {
  // With nothing buffered the time is the largest there is, so it never shortens a caller's wait.
  return count_ > 0 ? last_byte_ns_ + ESC_WAIT_NS : ~uint64_t(0);
}

[[gnu::hot]] void KeyDecoder::drop(size_t count) {
  if (count > count_) count = count_;
  // A key typed on its own leaves nothing to move.
  if (count < count_) std::memmove(buffer_, buffer_ + count, count_ - count);
  count_ -= count;
}

}  // namespace host
