// The host's own answers: --help and --version alone, nothing else.
#include "platform/common/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup/options.h"

namespace {

// One command line without the program's name, which the test puts in front, and the answer
// expected for it.
struct AnswerCase {
  std::vector<std::string> args;
  host::HostAnswer answer;
};

class HostAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(HostAnswers, OnlyTheOneWordIsTheHosts) {
  std::vector<std::string> words{"tarvik"};
  for (const std::string& a : GetParam().args) words.push_back(a);
  // The pointers lead into the strings of words, so they are taken only once words has its final
  // size; a later push_back could move the strings and leave them dangling.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // As in main's argv, a null pointer ends the list and is not counted: for "--help" the count
  // passed is 2 and argv holds 3 entries.
  argv.push_back(nullptr);
  EXPECT_EQ(host::host_answer(int(words.size()), argv.data()), GetParam().answer);
}

using host::HostAnswer;
// An answer needs exactly one argument with the exact spelling. "--HELP" and "--version2" fail on
// spelling, "--help 2" on count, and the "-h" inside "S( -h )" on both count and position.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, HostAnswers,
    ::testing::Values(AnswerCase{{"--help"}, HostAnswer::help}, AnswerCase{{"-h"}, HostAnswer::help},
                      AnswerCase{{"--version"}, HostAnswer::version}, AnswerCase{{}, HostAnswer::none},
                      // The program's own lines, and its syntax errors, stay its own.
                      AnswerCase{{"2"}, HostAnswer::none}, AnswerCase{{"--HELP"}, HostAnswer::none},
                      AnswerCase{{"-H"}, HostAnswer::none}, AnswerCase{{"--help", "2"}, HostAnswer::none},
                      AnswerCase{{"S(", "-h", ")"}, HostAnswer::none},
                      AnswerCase{{"--version2"}, HostAnswer::none}));

TEST(HelpText, IsTheUsageTextThenTheHostsPart) {
  std::string text = host::help_text("/dev/ttyUSB0", "man tarvik");
  std::string usage;
  // The usage text comes in numbered parts, ended by a null pointer; joined in order they must be
  // the beginning of the help.
  for (uint8_t part = 0; const char* t = usage_text(part); ++part) usage += t;
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(text.substr(0, usage.size()), usage);
  EXPECT_EQ(text.find("ILLEGAL SYNTAX"), std::string::npos);
  for (const char* wanted : {"TARVIK_COM1", "TARVIK_COM4", "/dev/ttyUSB0", "F1", "F2", "F3", "man tarvik"})
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted;
  // Matched from the label to the line's end, so a rate added, dropped or moved shows up here, as
  // does a different default.
  EXPECT_NE(text.find("Rates: 300 600 1200 2400 4800 9600 (default) 19200 38400 57600 115200\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(host::version_text(), "tarvik 1.44\n");
}

}  // namespace
