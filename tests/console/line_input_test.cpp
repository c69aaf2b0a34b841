// The dialogs' line input: its editing keys, its limit, and the keys the
// output's watch kept before it, which come first.
#include "console/line_input.h"
#include "console_fixture.h"

namespace {

// One typed text and what must come of it: the keys as typed, the size given to con_read_line,
// then the line, the screen row and the bells expected. The name becomes the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct LineCase {
  const char* name;
  const char* typed;
  uint16_t size;
  const char* line;
  const char* shown;  // row 0 afterwards
  int bells;
};

// With size 4 three characters fit beside the NUL, so of "abcdef" d, e and f ring once each: 3
// bells. "\x7f" and "c" are separate literals because the hex escape would otherwise take in the
// c.
constexpr LineCase line_cases[] = {
    {"backspace_takes_one_back", "abx\bc\r", 16, "abc", "abc", 0},
    {"del_is_a_backspace", "abx\x7f" "c\r", 16, "abc", "abc", 0},
    {"esc_empties_the_line", "junk\x1bok\r", 16, "ok", "ok", 0},
    {"control_characters_are_no_part", "a\tb\x01\r", 16, "ab", "ab", 0},
    {"full_at_size_minus_one_rings", "abcdef\r", 4, "abc", "abc", 3},
    {"ctrl_c_abandons", "abc\x03", 16, "", "", 0},
};

class LineInput : public ConsoleTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineInput, EditsAsTyped) {
  const LineCase& c = GetParam();
  pctest::type(c.typed);
  // No case may give a size above these 16 bytes.
  char line[16] = {};
  // No case expects 99, so a result that was never stored shows up.
  uint16_t n = 99;
  run([&] { n = con_read_line(line, c.size); });
  EXPECT_STREQ(line, c.line);
  EXPECT_EQ(n, strlen(c.line));
  EXPECT_EQ(pctest::row_text(0), c.shown);
  EXPECT_EQ(pctest::bells(), c.bells);
}

INSTANTIATE_TEST_SUITE_P(Keys, LineInput, ::testing::ValuesIn(line_cases),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

}  // namespace

TEST_F(ConsoleTest, LineInputTakesTheKeysTheWatchKeptFirst) {
  pctest::type("ab");
  run([] {
    key_watch();
    key_watch();
  });
  // Typed only after the watch has run, so "abc" comes out only if the kept keys are read before
  // these.
  pctest::type("c\r");
  char line[16] = {};
  run([&] { con_read_line(line, sizeof line); });
  EXPECT_STREQ(line, "abc");
}

TEST_F(ConsoleTest, LineInputWrapsALongNameOntoTheNextRow) {
  // 80 of the 85 characters fill row 0 and five go to row 1; the backspace takes one of those
  // back, leaving 84 in all and four on row 1.
  pctest::type(std::string(85, 'n') + "\b\r");
  char line[128] = {};
  run([&] { con_read_line(line, sizeof line); });
  EXPECT_EQ(strlen(line), 84u);
  EXPECT_EQ(pctest::row_text(1), "nnnn");
}
