// Windows key events become the keystrokes a PC's BIOS would have put in
// its buffer, from the key's real scan code and the console's shift state.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/windows/com_port.h"
#include "platform/windows/console_keys.h"

namespace {

// The first five members are the arguments for win::pc_keystroke and the last two are what it must
// give back. A keystroke has the scan code in its high byte and the character in its low byte, so
// scan 0x1E with 'a' (0x61) is 0x1E61.
struct KeyCase {
  const char* name;
  uint16_t scan, virtual_key;
  wchar_t character;
  uint32_t control;
  uint16_t keystroke;
  uint8_t shift_flags;
};

// Keys with no character leave the low byte zero, and there the shift state picks another high
// byte: F1 is 0x3B00, with Shift 0x5400, with Alt 0x6800. Windows reports AltGr as right Alt plus
// left Ctrl, so that pair with a character must yield the character and no flags. A pasted '+' has
// no scan code; the expected 0x0D and Shift flag are those of the US key that types it.
const KeyCase KEY_CASES[] = {
    {"letter", 0x1E, 'A', L'a', 0, 0x1E61, 0},
    {"capital", 0x1E, 'A', L'A', SHIFT_PRESSED, 0x1E41, 0x02},
    {"ctrl_c", 0x2E, 'C', 0x03, LEFT_CTRL_PRESSED, 0x2E03, 0x04},
    {"enter", 0x1C, VK_RETURN, L'\r', 0, 0x1C0D, 0},
    {"esc_without_its_character", 0x01, VK_ESCAPE, 0, 0, 0x011B, 0},
    {"f1", 0x3B, VK_F1, 0, 0, 0x3B00, 0},
    {"shift_f1", 0x3B, VK_F1, 0, SHIFT_PRESSED, 0x5400, 0x02},
    {"alt_f1", 0x3B, VK_F1, 0, LEFT_ALT_PRESSED, 0x6800, 0x08},
    {"f12", 0x58, VK_F12, 0, 0, 0x8600, 0},
    {"up", 0x48, VK_UP, 0, ENHANCED_KEY, 0x4800, 0},
    {"ctrl_left", 0x4B, VK_LEFT, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY, 0x7300, 0x04},
    {"alt_x", 0x2D, 'X', L'x', LEFT_ALT_PRESSED, 0x2D00, 0x08},
    {"alt_1", 0x02, '1', L'1', LEFT_ALT_PRESSED, 0x7800, 0x08},
    {"altgr_at_is_the_character", 0x10, 'Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED, 0x1040, 0},
    {"cp437_character", 0x27, 0xC0, L'\u00f6', 0, 0x2794, 0},
    {"pasted_without_a_key", 0, VK_PACKET, L'+', 0, 0x0D2B, 0x02},
};

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, GiveTheBiosKeystroke) {
  const KeyCase& c = GetParam();
  host::KeyEvent key{};
  ASSERT_TRUE(win::pc_keystroke(c.scan, c.virtual_key, c.character, c.control, &key));
  EXPECT_EQ(key.keystroke, c.keystroke);
  EXPECT_EQ(key.shift_flags, c.shift_flags);
}

INSTANTIATE_TEST_SUITE_P(Windows, Keys, ::testing::ValuesIn(KEY_CASES),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(Keys, ShiftStateKeysAndCtrlBreakGiveNoKeystroke) {
  host::KeyEvent key{};
  EXPECT_FALSE(win::pc_keystroke(0x2A, VK_SHIFT, 0, SHIFT_PRESSED, &key));
  EXPECT_FALSE(win::pc_keystroke(0x1D, VK_CONTROL, 0, LEFT_CTRL_PRESSED, &key));
  // Ctrl-Break arrives as VK_CANCEL, so it is told from a typed Ctrl-C, which does give a
  // keystroke (0x2E03).
  EXPECT_FALSE(win::pc_keystroke(0x46, VK_CANCEL, 0, LEFT_CTRL_PRESSED, &key));
  EXPECT_FALSE(win::pc_keystroke(0x2D, 0x4000, L'\u4e2d', 0, &key));  // no CP437 glyph
}

TEST(PortNames, ComNamesBecomeDevicePaths) {
  EXPECT_EQ(win::com_device_name("COM3"), "\\\\.\\COM3");
  EXPECT_EQ(win::com_device_name("com12"), "\\\\.\\COM12");
  EXPECT_EQ(win::com_device_name("\\\\.\\COM12"), "\\\\.\\COM12");
  EXPECT_EQ(win::com_device_name("\\\\.\\CNCA0"), "\\\\.\\CNCA0");
  EXPECT_EQ(win::com_device_name("COMX"), "COMX");
}

}  // namespace
