// Key codes, the break record and the Ctrl-C hook.
#include <map>
#include <string>

#include "console/keyboard_table.h"
#include "console_fixture.h"

namespace {

// Feeds keystrokes and breaks to the modelled PC and checks what key_pressed, key_read and key_get
// make of them. code_of() takes one keystroke through key_get on a fresh machine, and the table
// tests compare the result with codes worked out here, independently of key_table. The other tests
// follow the break record: break_handler sets break_flag, key_pressed and key_read report it
// without clearing it, and key_get hands it out as code 3 and clears it.
constexpr uint8_t CTRL = 0x04;
constexpr uint8_t ALT = 0x08;
constexpr uint8_t SCROLL_LOCK = 0x10;

struct KeyCase {
  const char* name;
  uint16_t keystroke;  // scan code high, character low
  uint8_t shift_flags;
  uint16_t code;
};

// Code 0 means that the key has none. Ctrl adds 0x400 to an extended key, so Alt-A is 0x141 and
// Ctrl-Alt-A 0x541, but with Scroll Lock on the bit stays away. A plain character does not get it:
// Ctrl-C is 0x03.
constexpr KeyCase key_cases[] = {
    {"a", 0x1E61, 0, 0x61},
    {"Ctrl-C", 0x2E03, CTRL, 0x03},
    {"Enter", 0x1C0D, 0, 0x0D},
    {"Backspace", 0x0E08, 0, 0x08},
    {"Esc", 0x011B, 0, 0x1B},
    {"F1", 0x3B00, 0, 0x191},
    {"F10", 0x4400, 0, 0x19A},
    {"Alt-1", 0x7800, ALT, 0x131},
    {"Alt-0", 0x8100, ALT, 0x130},
    {"Alt-A", 0x1E00, ALT, 0x141},
    {"PgUp", 0x4900, 0, 0x501},
    {"Ctrl-PgUp is not listed", 0x8400, CTRL, 0},
    {"Ctrl-Left", 0x7300, CTRL, 0x51F},
    {"Ctrl-Alt-A", 0x1E00, CTRL | ALT, 0x541},
    {"Ctrl-Alt-A, Scroll Lock on", 0x1E00, CTRL | ALT | SCROLL_LOCK, 0x141},
    {"Ctrl-Alt-1 is no hot key", 0x7800, CTRL | ALT, 0x531},
    {"Ctrl-Home", 0x7700, CTRL, 0},
    {"Shift-F1", 0x5400, 0x02, 0},
    {"Alt-F1", 0x6800, ALT, 0},
    {"scan code 0xFF is no table end to match", 0xFF00, 0, 0},
    {"Ctrl-Break keystroke", 0x0000, CTRL, 0xFF},
};

uint16_t code_of(uint16_t keystroke, uint8_t shift_flags) {
  pctest::reset();
  pctest::key(keystroke, shift_flags);
  // Matches no expected code, so a key_get that does not return cannot pass for one that gave 0.
  uint16_t code = 0xDEAD;
  pctest::RunResult r = pctest::run([&] { code = key_get(); }, nullptr, 100);
  EXPECT_FALSE(r.stopped);
  return code;
}

// The extended keys as a user names them: the PC's scan-code rows.
std::map<uint8_t, uint16_t> expected_extended_keys() {
  // 0x73 and 0x74 are the Ctrl arrows, so their codes hold the Ctrl bit from the start: 0x51F is
  // the left arrow's 0x11F plus 0x400.
  std::map<uint8_t, uint16_t> keys = {
      {0x4D, 0x114}, {0x50, 0x11C}, {0x47, 0x11D}, {0x4F, 0x11B},
      {0x48, 0x11E}, {0x4B, 0x11F}, {0x49, 0x501}, {0x51, 0x502},
      {0x53, 0x119}, {0x73, 0x51F}, {0x74, 0x514}, {0x52, 0x11A},
  };
  const std::pair<uint8_t, std::string> letter_rows[] = {
      {0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
  for (const auto& [first, letters] : letter_rows) {
    // Scan codes run on along a keyboard row: P is the tenth letter of the first, so 0x10 + 9 =
    // 0x19 gives 0x100 + 'P' = 0x150.
    for (size_t i = 0; i < letters.size(); i++) keys[uint8_t(first + i)] = uint16_t(0x100 + letters[i]);
  }
  for (uint8_t i = 0; i < 10; i++) keys[uint8_t(0x3B + i)] = uint16_t(0x191 + i);   // F1-F10
  for (uint8_t i = 0; i < 9; i++) keys[uint8_t(0x78 + i)] = uint16_t(0x131 + i);    // Alt-1 to 9
  keys[0x81] = 0x130;                                                             // Alt-0
  return keys;
}

}  // namespace

TEST_F(ConsoleTest, KeystrokesGiveTheirKeyCodes) {
  for (const KeyCase& c : key_cases) {
    EXPECT_EQ(code_of(c.keystroke, c.shift_flags), c.code) << c.name;
  }
}

TEST_F(ConsoleTest, KeyTableHoldsEveryExtendedKeyOnceInItsOrder) {
  const std::map<uint8_t, uint16_t> expected = expected_extended_keys();
  // 12 single keys, 26 letters, 10 function keys and 10 digits make 58.
  ASSERT_EQ(expected.size(), size_t(KEY_TABLE_KEYS));
  EXPECT_EQ(key_table[KEY_TABLE_KEYS].scan_code, KEY_TABLE_END);
  // The single keys come first, in the order the user's list gives them.
  EXPECT_EQ(key_table[0].scan_code, 0x4D);
  EXPECT_EQ(key_table[11].scan_code, 0x52);
  EXPECT_EQ(key_table[12].scan_code, 0x10);
  EXPECT_EQ(key_table[KEY_TABLE_KEYS - 1].scan_code, 0x81);

  std::map<uint8_t, uint16_t> found;
  for (uint8_t i = 0; i < KEY_TABLE_KEYS; i++) {
    EXPECT_NE(key_table[i].scan_code, KEY_TABLE_END) << int(i);
    // emplace() refuses a scan code it already holds, so a repeated entry fails here.
    EXPECT_TRUE(found.emplace(uint8_t(key_table[i].scan_code), key_table[i].key_code).second)
        << "scan code listed twice: " << std::hex << key_table[i].scan_code;
  }
  // Both maps are sorted by scan code, so this says nothing of the table's order; the checks by
  // index above cover that.
  EXPECT_EQ(found, expected);

  // And key_get finds each of them, with the Ctrl bit while Ctrl is held.
  for (const auto& [scan, code] : expected) {
    EXPECT_EQ(code_of(uint16_t(scan << 8), 0), code) << std::hex << int(scan);
    // The OR changes nothing in a code that has the bit: PgUp stays 0x501, while F1 goes from
    // 0x191 to 0x591.
    EXPECT_EQ(code_of(uint16_t(scan << 8), CTRL), code | CTRL_BIT) << std::hex << int(scan);
  }
}

TEST_F(ConsoleTest, CtrlBreakKeystrokeCountsAsWaiting) {
  pctest::key(0x0000);
  EXPECT_NE(key_pressed(), 0);
  // key_read turns the all-zero keystroke into 0xFFFF; key_get gives 0xFF for the same key, as
  // key_cases has it.
  EXPECT_EQ(key_read(), 0xFFFF);
  EXPECT_EQ(key_pressed(), 0);
}

TEST_F(ConsoleTest, KeyPressedLeavesTheKeyWaitingAndKeyReadTakesItRaw) {
  EXPECT_EQ(key_pressed(), 0);
  pctest::key(0x3B00);  // F1
  EXPECT_NE(key_pressed(), 0);
  EXPECT_NE(key_pressed(), 0);
  EXPECT_EQ(key_read(), 0x3B00);
  EXPECT_EQ(key_pressed(), 0);
}

TEST_F(ConsoleTest, PendingBreakIsReportedOnceAheadOfWaitingKeys) {
  break_handler();
  break_handler();  // a second break merges with the pending one
  EXPECT_EQ(key_pressed(), 1);  // with the keyboard buffer empty

  pctest::type("xy");
  uint16_t codes[3] = {};
  size_t waiting_after_break = 0;
  run([&] {
    codes[0] = key_get();
    waiting_after_break = pctest::keys_waiting();
    codes[1] = key_get();
    codes[2] = key_get();
  });
  EXPECT_EQ(codes[0], 3);
  EXPECT_EQ(waiting_after_break, 2u);  // the break read no key
  EXPECT_EQ(codes[1], 'x');
  EXPECT_EQ(codes[2], 'y');
  EXPECT_EQ(break_flag, 0);
  EXPECT_EQ(key_pressed(), 0);
}

TEST_F(ConsoleTest, KeyReadDuringABreakReadsNothingAndKeepsTheBreak) {
  break_handler();
  pctest::type("x");
  EXPECT_EQ(key_read() & 0xFF, 3);
  // The first read left the flag set, so 3 comes again and the x stays in the buffer.
  EXPECT_EQ(key_read() & 0xFF, 3);
  EXPECT_EQ(break_flag, 1);
  EXPECT_EQ(pctest::keys_waiting(), 1u);
}

TEST_F(ConsoleTest, BreakHookSetsTheFlagThroughVector23AndIsPutBack) {
  // Kept for the end of the test, where break_restore has to put back this very pointer.
  void* system_handler = pctest::vector(0x23);
  break_install();
  EXPECT_EQ(pctest::vector(0x23), reinterpret_cast<void*>(&break_handler));

  pctest::raise_break();
  run([] { key_pressed(); });
  EXPECT_EQ(break_flag, 1);
  pctest::type("z");
  uint16_t codes[2] = {};
  run([&] {
    codes[0] = key_get();
    codes[1] = key_get();
  });
  EXPECT_EQ(codes[0], 3);  // the program goes on and sees the break
  EXPECT_EQ(codes[1], 'z');

  break_restore();
  EXPECT_EQ(pctest::vector(0x23), system_handler);
}

TEST_F(ConsoleTest, BreakRestoreWithoutInstallKeepsTheSystemHandler) {
  void* system_handler = pctest::vector(0x23);
  // With no install before it there is no saved vector, and an unset one must not be written over
  // the system's.
  break_restore();
  EXPECT_EQ(pctest::vector(0x23), system_handler);
}
