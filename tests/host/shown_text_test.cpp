// Outside text on standard error: every control a terminal would act on is
// escaped, printable text of any script is left alone.
#include <gtest/gtest.h>

#include <string>

#include "platform/common/shown_text.h"

TEST(ShownText, ControlsAreEscapedAndTextIsKept) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  const Case cases[] = {
      {"plain path", "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"a title set by OSC", "a\x1b]0;PWNED\x07z", "a\\x1B]0;PWNED\\x07z"},
      {"a newline forging a line", "x\n++++ ERROR", "x\\x0A++++ ERROR"},
      {"tab and DEL", "\t\x7f", "\\x09\\x7F"},
      {"8-bit CSI", "\x9b" "31m", "\\x9B31m"},
      {"CSI in UTF-8", "\xc2\x9b" "31m", "\\xC2\\x9B31m"},
      {"the last UTF-8 C1 and the first letter after", "\xc2\x9f\xc2\xa0", "\\xC2\\x9F\xc2\xa0"},
      {"UTF-8 text", "pl\xc3\xa4tz \xe2\x82\xac \xf0\x9f\x94\x8c", "pl\xc3\xa4tz \xe2\x82\xac \xf0\x9f\x94\x8c"},
      {"a cut sequence", "\xe2\x82", "\\xE2\\x82"},
      {"an overlong ESC", "\xc0\x9b", "\\xC0\\x9B"},
      {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"a stray continuation", "\x80z", "\\x80z"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::shown_text(c.in), c.out) << c.what;
}
