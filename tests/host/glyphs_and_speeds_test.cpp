// The PC character set as the host shows it, and the bit rates of the
// modelled UART as host line speeds.
#include <gtest/gtest.h>
#include <termios.h>

#include <set>

#include "platform/common/cp437.h"
#include "platform/posix/serial_speed.h"

namespace {

TEST(Cp437, EveryCodeHasOnePrintableGlyph) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    char32_t glyph = host::cp437_to_unicode(static_cast<uint8_t>(code));
    // Nothing that a terminal would take as a control: C0, DEL, C1.
    EXPECT_GE(glyph, 0x20u) << code;
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << code;
    if (code != 0x00 && code != 0x20) seen.insert(glyph);
  }
  EXPECT_EQ(seen.size(), 254u);  // only 0x00 shares its glyph (the blank) with 0x20
}

TEST(Cp437, KnownGlyphs) {
  struct Glyph {
    uint8_t code;
    char32_t unicode;
  };
  const Glyph glyphs[] = {
      {0x00, U' '},    {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'},
      {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x41, U'A'},    {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0x9B, U'\u00A2'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
      {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xE3, U'\u03C0'}, {0xF9, U'\u2219'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Glyph& g : glyphs) EXPECT_EQ(host::cp437_to_unicode(g.code), g.unicode) << int(g.code);
}

TEST(Cp437, TypedCharactersFindTheirCodes) {
  for (int code = 1; code < 256; ++code) {
    char32_t glyph = host::cp437_to_unicode(static_cast<uint8_t>(code));
    EXPECT_EQ(host::unicode_to_cp437(glyph), code) << code;
  }
  EXPECT_EQ(host::unicode_to_cp437(U'\u03B2'), 0xE1);  // beta, typed for sharp s
  EXPECT_EQ(host::unicode_to_cp437(U'\u20AC'), -1);    // the euro sign is not in the set
}

TEST(Cp437, Utf8Encoding) {
  char bytes[4];
  ASSERT_EQ(host::utf8_encode(U'A', bytes), 1u);
  EXPECT_EQ(bytes[0], 'A');
  ASSERT_EQ(host::utf8_encode(U'\u00E9', bytes), 2u);
  EXPECT_EQ(std::string(bytes, 2), "\xc3\xa9");
  ASSERT_EQ(host::utf8_encode(U'\u2500', bytes), 3u);
  EXPECT_EQ(std::string(bytes, 3), "\xe2\x94\x80");
}

TEST(LineSpeed, BaudTableRatesAndNeighbours) {
  struct Case {
    uint32_t asked;
    speed_t code;
    uint32_t bits;
  };
  const Case cases[] = {
      {300, B300, 300},         {600, B600, 600},       {1200, B1200, 1200},
      {2400, B2400, 2400},      {4800, B4800, 4800},    {9600, B9600, 9600},
      {19200, B19200, 19200},   {38400, B38400, 38400}, {57600, B57600, 57600},
      {115200, B115200, 115200},
      {110, B110, 110},          // divisor 1047
      {16457, B19200, 19200},    // divisor 7: nearest
      {1, B50, 50},              // never B0, which hangs up
      {4000000, B921600, 921600},
  };
  for (const Case& c : cases) {
    posix::LineSpeed speed = posix::host_line_speed(c.asked);
    EXPECT_EQ(speed.code, c.code) << c.asked;
    EXPECT_EQ(speed.bits, c.bits) << c.asked;
    EXPECT_EQ(posix::line_speed_bits(c.code), c.bits);
  }
  EXPECT_EQ(posix::line_speed_bits(B0), 0u);
}

}  // namespace
