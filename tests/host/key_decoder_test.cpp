// Host terminal input to PC keystrokes: the byte strings xterm, tmux, rxvt
// and the Linux console send, and what the PC's BIOS would have given.
#include "platform/common/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using host::KeyDecoder;
using host::KeyEvent;

namespace {

constexpr uint8_t CTRL = host::SHIFT_FLAG_CTRL;
constexpr uint8_t ALT = host::SHIFT_FLAG_ALT;
constexpr uint8_t SHIFT = host::SHIFT_FLAG_LEFT;
// One nanosecond past the wait. decode feeds at time 0, so reading at LATER settles whatever was
// held back as possibly unfinished.
constexpr uint64_t LATER = KeyDecoder::ESC_WAIT_NS + 1;

// Feeds all bytes at time 0 to a fresh decoder, then takes keys until it has no more to give at
// read_at. With read_at 0 no time has passed, so only keys that are complete without waiting come
// out.
std::vector<KeyEvent> decode(const std::string& bytes, uint64_t read_at = 0) {
  KeyDecoder decoder;
  decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
  std::vector<KeyEvent> keys;
  KeyEvent key;
  while (decoder.next(&key, read_at)) keys.push_back(key);
  return keys;
}

// The keystroke is in the PC BIOS form, scan code in the high byte and character in the low one:
// 0x1E61 is scan code 0x1E with 'a' (0x61). Keys without a character, such as F1 (0x3B00), have a
// low byte of 0.
struct Case {
  const char* name;
  std::string bytes;
  uint16_t keystroke;
  uint8_t flags;
};

// In xterm's sequences the modifier parameter is 1 plus a bit each for Shift (1), Alt (2) and Ctrl
// (4), so "1;5D" is Ctrl-Left. Characters beyond ASCII carry scan code 0 and their code in the PC
// set: e acute is 0x0082. Literals such as "\x1b" "a" are split because the hex escape would
// otherwise swallow the following hex digit, and Ctrl-space is built by length because a C string
// would end at its zero byte.
const Case CASES[] = {
    {"letter", "a", 0x1E61, 0},
    {"capital", "A", 0x1E41, SHIFT},
    {"digit", "7", 0x0837, 0},
    {"zero", "0", 0x0B30, 0},
    {"shifted digit", "!", 0x0221, SHIFT},
    {"space", " ", 0x3920, 0},
    {"slash", "/", 0x352F, 0},
    {"Enter", "\r", 0x1C0D, 0},
    {"Backspace as DEL", "\x7f", 0x0E08, 0},
    {"Backspace as BS", "\x08", 0x0E08, 0},
    {"Tab", "\t", 0x0F09, 0},
    {"Ctrl-C", "\x03", 0x2E03, CTRL},
    {"Ctrl-S (XOFF)", "\x13", 0x1F13, CTRL},
    {"Ctrl-Q (XON)", "\x11", 0x1011, CTRL},
    {"Ctrl-A", "\x01", 0x1E01, CTRL},
    {"Ctrl-backslash", "\x1c", 0x2B1C, CTRL},
    {"Ctrl-space", std::string(1, '\0'), 0x0300, CTRL},
    {"F1 SS3", "\x1bOP", 0x3B00, 0},
    {"F4 SS3", "\x1bOS", 0x3E00, 0},
    {"F1 tilde", "\x1b[11~", 0x3B00, 0},
    {"F5", "\x1b[15~", 0x3F00, 0},
    {"F6", "\x1b[17~", 0x4000, 0},
    {"F10", "\x1b[21~", 0x4400, 0},
    {"F1 Linux console", "\x1b[[A", 0x3B00, 0},
    {"Shift-F1 xterm", "\x1b[1;2P", 0x5400, SHIFT},
    {"Ctrl-F2 xterm", "\x1b[1;5Q", 0x5F00, CTRL},
    {"Alt-F3 xterm", "\x1b[1;3R", 0x6A00, ALT},
    {"Ctrl-F10", "\x1b[21;5~", 0x6700, CTRL},
    {"up", "\x1b[A", 0x4800, 0},
    {"down", "\x1b[B", 0x5000, 0},
    {"right", "\x1b[C", 0x4D00, 0},
    {"left", "\x1b[D", 0x4B00, 0},
    {"up, application mode", "\x1bOA", 0x4800, 0},
    {"home CSI H", "\x1b[H", 0x4700, 0},
    {"home tilde", "\x1b[1~", 0x4700, 0},
    {"end CSI F", "\x1b[F", 0x4F00, 0},
    {"end tilde", "\x1b[4~", 0x4F00, 0},
    {"end SS3", "\x1bOF", 0x4F00, 0},
    {"PgUp", "\x1b[5~", 0x4900, 0},
    {"PgDn", "\x1b[6~", 0x5100, 0},
    {"Ins", "\x1b[2~", 0x5200, 0},
    {"Del", "\x1b[3~", 0x5300, 0},
    {"Ctrl-Left", "\x1b[1;5D", 0x7300, CTRL},
    {"Ctrl-Right", "\x1b[1;5C", 0x7400, CTRL},
    {"Ctrl-Left rxvt", "\x1bOd", 0x7300, CTRL},
    {"Ctrl-Home", "\x1b[1;5H", 0x7700, CTRL},
    {"Ctrl-PgUp", "\x1b[5;5~", 0x8400, CTRL},
    {"Shift-Up", "\x1b[1;2A", 0x4800, SHIFT},
    {"Alt-Up", "\x1b[1;3A", 0x9800, ALT},
    {"Alt-Up as ESC prefix", "\x1b\x1b[A", 0x9800, ALT},
    {"Shift-Tab", "\x1b[Z", 0x0F00, SHIFT},
    {"Alt-a", "\x1b" "a", 0x1E00, ALT},
    {"Alt-A", "\x1b" "A", 0x1E00, ALT | SHIFT},
    {"Alt-q", "\x1bq", 0x1000, ALT},
    {"Alt-m", "\x1bm", 0x3200, ALT},
    {"Alt-1", "\x1b" "1", 0x7800, ALT},
    {"Alt-2", "\x1b" "2", 0x7900, ALT},
    {"Alt-3", "\x1b" "3", 0x7A00, ALT},
    {"Alt-9", "\x1b" "9", 0x8000, ALT},
    {"Alt-0", "\x1b" "0", 0x8100, ALT},
    {"Alt-Backspace", "\x1b\x7f", 0x0E00, ALT},
    {"Alt-Enter", "\x1b\r", 0x1C00, ALT},
    {"CSI u Ctrl-a", "\x1b[97;5u", 0x1E01, CTRL},
    {"modifyOtherKeys Alt-1", "\x1b[27;3;49~", 0x7800, ALT},
    {"UTF-8 e acute", "\xc3\xa9", 0x0082, 0},
    {"UTF-8 box line", "\xe2\x94\x80", 0x00C4, 0},
    {"UTF-8 pound", "\xc2\xa3", 0x009C, 0},
    {"UTF-8 smiley picture", "\xe2\x98\xba", 0x0001, 0},
};

TEST(KeyDecoder, DecodesEachKeyOfTheTable) {
  for (const Case& c : CASES) {
    std::vector<KeyEvent> keys = decode(c.bytes, LATER);
    // Exactly one key: a sequence taken apart would show up as extra keys. The assertion also
    // guards the keys[0] below.
    ASSERT_EQ(keys.size(), 1u) << c.name;
    EXPECT_EQ(keys[0].keystroke, c.keystroke) << c.name << std::hex << " got 0x" << keys[0].keystroke;
    EXPECT_EQ(keys[0].shift_flags, c.flags) << c.name;
  }
}

TEST(KeyDecoder, SequencesNeedNoWaitWhenComplete) {
  for (const char* bytes : {"\x1bOP", "\x1b[1;5D", "\x1b" "1", "\x1b[21~"}) {
    // The message skips the ESC, which would otherwise reach the terminal as the start of a
    // control sequence.
    EXPECT_EQ(decode(bytes, 0).size(), 1u) << bytes + 1;
  }
}

TEST(KeyDecoder, LoneEscArrivesAsEscAfterTheWait) {
  KeyDecoder decoder;
  const uint8_t esc = 0x1B;
  // The wait counts from the time given with the bytes, here 1000, not from the first call of
  // next.
  decoder.feed(&esc, 1, 1000);
  KeyEvent key;
  EXPECT_FALSE(decoder.next(&key, 1000));
  EXPECT_EQ(decoder.deadline_ns(), 1000 + KeyDecoder::ESC_WAIT_NS);
  // One nanosecond early the ESC is still held, since it may begin a sequence; at the deadline
  // itself it is given.
  EXPECT_FALSE(decoder.next(&key, 1000 + KeyDecoder::ESC_WAIT_NS - 1));
  ASSERT_TRUE(decoder.next(&key, 1000 + KeyDecoder::ESC_WAIT_NS));
  EXPECT_EQ(key.keystroke, 0x011B);
  EXPECT_EQ(key.shift_flags, 0);
  // With nothing held back there is no deadline, shown as the largest 64-bit value.
  EXPECT_EQ(decoder.deadline_ns(), ~uint64_t(0));
}

// Bytes given by feed, or read into the decoder's own room (the terminal's
// way): a key ahead of a sequence cut between two reads, the rest joined.
TEST(KeyDecoder, SequenceSplitAcrossReadsIsJoined) {
  for (bool in_place : {false, true}) {
    KeyDecoder decoder;
    auto give = [&](std::string bytes, uint64_t now) {
      if (!in_place) return decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
      // A failed ASSERT returns from the lambda only, which is why the lambda must return nothing;
      // feed's result can be passed on above for the same reason.
      ASSERT_LE(bytes.size(), decoder.room());
      std::copy(bytes.begin(), bytes.end(), decoder.space());
      // The bytes are copied into space() first and took() then reports how many there are and
      // when they came, as after a read straight into the buffer.
      decoder.took(bytes.size(), now);
    };
    KeyEvent key;
    give("a\x1b[1;", 0);
    ASSERT_TRUE(decoder.next(&key, 10)) << in_place;
    EXPECT_EQ(key.keystroke, 0x1E61);
    // The 'a' is out already, but "\x1b[1;" stays behind as an unfinished sequence until "5D"
    // completes it to Ctrl-Left.
    EXPECT_FALSE(decoder.next(&key, 10));
    give("5D", 20);
    ASSERT_TRUE(decoder.next(&key, 20)) << in_place;
    EXPECT_EQ(key.keystroke, 0x7300);
    EXPECT_FALSE(decoder.next(&key, 20));
    // Every byte has been used up, so the whole capacity must be free again.
    EXPECT_EQ(decoder.room(), KeyDecoder::CAPACITY);
  }
}

TEST(KeyDecoder, TwoEscsAndKeysInOneRead) {
  // ESC ESC could also be the start of Alt-Up ("\x1b\x1b[A"), so it is read after the wait; with
  // nothing following, it is two separate Esc keys.
  std::vector<KeyEvent> keys = decode("\x1b\x1b", LATER);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].keystroke, 0x011B);
  EXPECT_EQ(keys[1].keystroke, 0x011B);

  keys = decode("ab\x1bOPc\r", 0);
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].keystroke, 0x1E61);
  EXPECT_EQ(keys[1].keystroke, 0x3062);
  EXPECT_EQ(keys[2].keystroke, 0x3B00);
  EXPECT_EQ(keys[3].keystroke, 0x2E63);
  EXPECT_EQ(keys[4].keystroke, 0x1C0D);
}

// "\x1b[" and "\x1bO" begin longer sequences but are also what Alt-[ and Alt-O send. When the wait
// ends without more bytes, each becomes that one Alt key, not an Esc followed by a character.
TEST(KeyDecoder, CutOffPrefixesSettleAsAltKeys) {
  std::vector<KeyEvent> keys = decode("\x1b[", LATER);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].keystroke, 0x1A00);  // Alt-[
  keys = decode("\x1bO", LATER);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].keystroke, 0x1800);  // Alt-O
}

TEST(KeyDecoder, UnknownAndBrokenSequencesAreDroppedWhole) {
  // Unknown final bytes, a private report, a mouse-free focus report: none
  // leaves stray characters behind.
  for (const char* bytes : {"\x1b[99~", "\x1b[?1;2c", "\x1b[I", "\x1b[1;5X", "\x1bOX"}) {
    EXPECT_TRUE(decode(bytes, LATER).empty()) << bytes + 1;
  }
  // A control byte breaks a sequence off and is a key of its own.
  std::vector<KeyEvent> keys = decode("\x1b[1\x03", 0);
  // Read at time 0: Ctrl-C comes out at once, and the "\x1b[1" before it leaves no key.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].keystroke, 0x2E03);
  // An endless parameter string is given up.
  EXPECT_TRUE(decode("\x1b[" + std::string(200, '1'), 0).empty());
}

// Reading at LATER means nothing is still waiting for more bytes, so an empty result shows that
// the bytes were dropped.
TEST(KeyDecoder, InvalidUtf8AndCharactersOutsideTheSetAreDropped) {
  EXPECT_TRUE(decode("\xff", LATER).empty());
  EXPECT_TRUE(decode("\x80", LATER).empty());
  EXPECT_TRUE(decode("\xe2\x82\xac", LATER).empty());  // the euro sign
  EXPECT_TRUE(decode("\xc0\xaf", LATER).empty());      // overlong '/'
  // A lead byte whose sequence breaks keeps the byte that broke it.
  std::vector<KeyEvent> keys = decode("\xc3" "a", LATER);
  // 0xC3 announces one continuation byte in the range 0x80 to 0xBF. 'a' is 0x61, so only the lead
  // byte is lost and 'a' is decoded afresh.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].keystroke, 0x1E61);
  // An incomplete character waits for the rest, then is dropped.
  EXPECT_TRUE(decode("\xe2\x94", 0).empty());
  // The same two bytes of a three-byte character, now past the wait: no key may come from the
  // fragment.
  EXPECT_TRUE(decode("\xe2\x94", LATER).empty());
}

TEST(KeyDecoder, TakesNoMoreThanItHasRoomFor) {
  KeyDecoder decoder;
  // 50 bytes more than fit. The first CAPACITY bytes are kept, the surplus is dropped, and each
  // 'x' that is taken out as a key gives its room back.
  std::string many(KeyDecoder::CAPACITY + 50, 'x');
  decoder.feed(reinterpret_cast<const uint8_t*>(many.data()), many.size(), 0);
  EXPECT_EQ(decoder.room(), 0u);
  KeyEvent key;
  size_t count = 0;
  while (decoder.next(&key, 0)) ++count;
  EXPECT_EQ(count, KeyDecoder::CAPACITY);
  EXPECT_EQ(decoder.room(), KeyDecoder::CAPACITY);
}

}  // namespace
