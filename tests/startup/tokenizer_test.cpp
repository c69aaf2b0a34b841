// The tokenizer over a given command line: the tokens and the characters
// that end them.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "startup/command_line.h"
#include "startup/options.h"
#include "startup_fixture.h"

namespace {

using Tokens = std::vector<std::pair<std::string, char>>;

// Every token up to the end of the line, empty ones included.
Tokens tokens_of(const std::string& text) {
  memset(arg_line, 0, sizeof arg_line);
  memcpy(arg_line, text.data(), text.size());
  arg_pos = 0;
  Tokens tokens;
  for (int guard = 0; guard < 100; guard++) {
    char end = char(get_token());
    tokens.emplace_back(std::string(token, token_len), end);
    if (end == '\0') break;
  }
  return tokens;
}

struct TokenCase {
  std::string text;
  Tokens tokens;
};

void PrintTo(const TokenCase& c, std::ostream* out) { *out << describe_words({c.text}); }

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, SplitsTheLine) { EXPECT_EQ(tokens_of(GetParam().text), GetParam().tokens); }

INSTANTIATE_TEST_SUITE_P(
    Lines, Tokenizer,
    ::testing::Values(
        TokenCase{"BAUDRATE (2400) 2", {{"BAUDRATE", '('}, {"2400", ')'}, {"2", '\0'}}},
        TokenCase{"  A  B ", {{"A", ' '}, {"B", '\0'}}},
        // Blanks before another separator belong to it.
        TokenCase{"A  , B", {{"A", ','}, {"B", '\0'}}},
        TokenCase{"A \t/B", {{"A", '/'}, {"B", '\0'}}},
        // A tab is a separator of its own.
        TokenCase{"A\t(", {{"A", '\t'}, {"", '('}, {"", '\0'}}},
        // A carriage return ends a token as a line feed.
        TokenCase{"A\rB", {{"A", '\n'}, {"B", '\0'}}},
        TokenCase{"A \r", {{"A", '\n'}, {"", '\0'}}},
        TokenCase{"A#B\x7F" "C\x1A" "D)E", {{"A", '#'}, {"B", '\x7F'}, {"C", '\x1A'}, {"D", ')'},
                                        {"E", '\0'}}},
        // Quotes: separators are kept, a doubled quote is one, the other
        // quote character is plain.
        TokenCase{"\"A (B)\" C", {{"A (B)", ' '}, {"C", '\0'}}},
        TokenCase{"'A''B' \"C\"\"D\"", {{"A'B", ' '}, {"C\"D", '\0'}}},
        TokenCase{"\"A'B\"", {{"A'B", '\0'}}},
        TokenCase{"X\"Y Z\"W)", {{"XY ZW", ')'}, {"", '\0'}}},
        TokenCase{"\"\" A", {{"", ' '}, {"A", '\0'}}},
        // A line end inside quotes ends the token and is read again.
        TokenCase{"\"A\nB\"", {{"A", '\n'}, {"", '\n'}, {"B", '\0'}}},
        TokenCase{"\"A\rB", {{"A", '\n'}, {"", '\n'}, {"B", '\0'}}},
        // The end of the line closes an open quote.
        TokenCase{"\"A B", {{"A B", '\0'}}},
        TokenCase{"", {{"", '\0'}}}));

TEST(Tokenizer, WordsLongerThanTheLimitGoOnInTheNextToken) {
  std::string word(300, 'X');
  Tokens tokens = tokens_of(word + ")");
  EXPECT_EQ(tokens, (Tokens{{std::string(127, 'X'), ' '},
                            {std::string(127, 'X'), ' '},
                            {std::string(46, 'X'), ')'},
                            {"", '\0'}}));
}

TEST(Tokenizer, TheEndOfTheLineIsNeverPassed) {
  tokens_of("A");
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(get_token(), '\0');
    EXPECT_EQ(token_len, 0);
  }
  EXPECT_EQ(arg_pos, 1);
}

TEST(Tokenizer, NextTokenSkipsEmptyTokensUpToTheEnd) {
  tokens_of(" ( ,, A )");
  arg_pos = 0;
  next_token();
  EXPECT_EQ(std::string(token, token_len), "A");
  EXPECT_EQ(token_end, ')');
  next_token();
  EXPECT_EQ(token_len, 0);
  EXPECT_EQ(token_end, '\0');
}

}  // namespace
