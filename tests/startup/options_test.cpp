// The option parser: command lines and the settings they give, the lines it
// refuses, and the program's directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup_fixture.h"

namespace {

// Feeds argument vectors to the program and checks what becomes of them. Accepted lines go through
// parse, which stores the arguments, runs the option parser alone and leaves the results in
// globals such as com_port, baud_rate, script_path and program_dir. Refused lines go through
// start_program, which runs the whole start-up, so that the exit status and the full screen can be
// compared. The parameterized tests take their cases from the tables that follow them.
struct SettingsCase {
  std::vector<std::string> args;
  uint8_t com_port;
  uint8_t com_given;
  // Wider than 16 bits because 115200 is accepted.
  uint32_t baud_rate;
  // Tells a rate that was asked for from the default: B(9600D) gives 9600 with 1 here, an empty
  // command line gives 9600 with 0.
  uint8_t baud_given;
  std::string script;  // empty: no script requested
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter; without
// it a failure would print the struct as raw bytes. Long words are cut at 40 characters.
void PrintTo(const SettingsCase& c, std::ostream* out) { *out << describe_words(c.args); }

class OptionSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(OptionSettings, FillsTheLineAndScriptSettings) {
  const SettingsCase& c = GetParam();
  pctest::reset();
  pctest::unset_env("TARVIK");
  CommandLine line = with_args(c.args);
  pctest::RunResult result = parse(line);
  // A refused line ends the program inside parse, and the settings would then be those of a parse
  // broken off halfway. Stopping here shows the program's own message instead.
  ASSERT_FALSE(result.exited) << screen_text();
  EXPECT_EQ(com_port, c.com_port);
  EXPECT_EQ(com_given, c.com_given);
  EXPECT_EQ(baud_rate, c.baud_rate);
  EXPECT_EQ(baud_given, c.baud_given);
  EXPECT_EQ(std::string(script_path), c.script);
  EXPECT_EQ(script_requested, c.script.empty() ? 0 : 1);
}

// The last port digit wins, so "1", "2" selects COM2. The final letter sets the radix: 960H is 9 *
// 256 + 6 * 16 = 2400 and 11300Q is 4800. In 1BH only the H is removed, which leaves hexadecimal
// 1B, or 27, while 1B is binary 1. A colon follows '9' in ASCII and counts as 10 in hexadecimal.
// The parser checks the range and not the list of rates, so 27 passes here. Inside quotes a
// doubled quote stands for one, and a path may have up to 80 characters.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionSettings,
    ::testing::Values(
        SettingsCase{{}, 1, 0, 9600, 0, ""},
        SettingsCase{{"2"}, 2, 1, 9600, 0, ""},
        SettingsCase{{"1", "2"}, 2, 1, 9600, 0, ""},
        SettingsCase{{"2", "1"}, 1, 1, 9600, 0, ""},
        SettingsCase{{"baudrate (2400) 2"}, 2, 1, 2400, 1, ""},
        SettingsCase{{"baudrate", "(2400)", "2"}, 2, 1, 2400, 1, ""},
        SettingsCase{{"B(2400),2"}, 2, 1, 2400, 1, ""},
        SettingsCase{{"2", "BR", "(", "2400", ")"}, 2, 1, 2400, 1, ""},
        SettingsCase{{"2#B(2400)"}, 2, 1, 2400, 1, ""},
        SettingsCase{{"2/b ( \t2400 \t)"}, 2, 1, 2400, 1, ""},
        SettingsCase{{"4"}, 4, 1, 9600, 0, ""},
        // Radix letters; only one is taken off.
        SettingsCase{{"B(960H)"}, 1, 0, 2400, 1, ""},
        SettingsCase{{"B(4b0h)"}, 1, 0, 1200, 1, ""},
        SettingsCase{{"B(11300Q)"}, 1, 0, 4800, 1, ""},
        SettingsCase{{"B(11300O)"}, 1, 0, 4800, 1, ""},
        SettingsCase{{"B(9600D)"}, 1, 0, 9600, 1, ""},
        SettingsCase{{"B(100101100B)"}, 1, 0, 300, 1, ""},
        SettingsCase{{"B(1BH)"}, 1, 0, 0x1B, 1, ""},
        SettingsCase{{"B(1B)"}, 1, 0, 1, 1, ""},
        SettingsCase{{"B(:H)"}, 1, 0, 10, 1, ""},
        SettingsCase{{"B(H)"}, 1, 0, 0, 1, ""},
        // The limits: every value up to 65535 passes the parser.
        SettingsCase{{"B(65535)"}, 1, 0, 65535, 1, ""},
        SettingsCase{{"B(FFFFH)"}, 1, 0, 65535, 1, ""},
        SettingsCase{{"B(177777Q)"}, 1, 0, 65535, 1, ""},
        SettingsCase{{"B(0000065535)"}, 1, 0, 65535, 1, ""},
        // Above 16 bits only the name of divisor 1, in any radix.
        SettingsCase{{"B(115200)"}, 1, 0, 115200, 1, ""},
        SettingsCase{{"b(1c200h)"}, 1, 0, 115200, 1, ""},
        SettingsCase{{"B(341000Q)"}, 1, 0, 115200, 1, ""},
        SettingsCase{{"B(0000115200)"}, 1, 0, 115200, 1, ""},
        // An empty argument is skipped and the next token taken.
        SettingsCase{{"B()2400)"}, 1, 0, 2400, 1, ""},
        // Script names, quoted and plain, keep the case they were given in.
        SettingsCase{{"SCRIPT (run.scr)"}, 1, 0, 9600, 0, "run.scr"},
        SettingsCase{{"scr(a.b)", "2"}, 2, 1, 9600, 0, "a.b"},
        SettingsCase{{"S(\"A B\")"}, 1, 0, 9600, 0, "A B"},
        SettingsCase{{"S(\"a,b(c)/#\")"}, 1, 0, 9600, 0, "a,b(c)/#"},
        SettingsCase{{"S('A''B')"}, 1, 0, 9600, 0, "A'B"},
        SettingsCase{{"S(\"A\"\"B\")"}, 1, 0, 9600, 0, "A\"B"},
        SettingsCase{{"S(\"A'B\")"}, 1, 0, 9600, 0, "A'B"},
        SettingsCase{{"S(x\"y z\"w)"}, 1, 0, 9600, 0, "xy zw"},
        // In a script's path "/" belongs to the path; outside it, and in a
        // number, "/" separates as "#" and "," do everywhere.
        SettingsCase{{"S(sub/run.scr)"}, 1, 0, 9600, 0, "sub/run.scr"},
        SettingsCase{{"S(/tmp/x.scr)/2"}, 2, 1, 9600, 0, "/tmp/x.scr"},
        SettingsCase{{"s ( ../a.scr ) ,B(2400)"}, 1, 0, 2400, 1, "../a.scr"},
        SettingsCase{{"S(,run.scr)"}, 1, 0, 9600, 0, "run.scr"},
        SettingsCase{{"S(#/a/b)"}, 1, 0, 9600, 0, "/a/b"},
        SettingsCase{{"B(,9600)"}, 1, 0, 9600, 1, ""},
        SettingsCase{{"B(#2400)"}, 1, 0, 2400, 1, ""},
        SettingsCase{{"B(/2400)"}, 1, 0, 2400, 1, ""},
        SettingsCase{{"B( , 9600)"}, 1, 0, 9600, 1, ""},
        SettingsCase{{"B(/,#1200)"}, 1, 0, 1200, 1, ""},
        SettingsCase{{"S(" + std::string(80, 'f') + ")"}, 1, 0, 9600, 0, std::string(80, 'f')}));

// Command lines answered with the usage text.
class UsageLines : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageLines, EndWithTheUsageText) {
  pctest::reset();
  pctest::unset_env("TARVIK");
  CommandLine line = with_args(GetParam());
  pctest::RunResult result = start_program(line);
  // An accepted line would go on to hook the receive interrupt, where start_program stops the run
  // with exited false.
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, EXIT_USAGE);
  EXPECT_EQ(screen_text(), std::string(BANNER) + USAGE);
}

// A port may be given twice but a baud rate may not, and B and BR count as the same option. "12"
// is one unknown token, not ports 1 and 2. A blank may stand before the parenthesis, a tab may
// not. A number of eleven characters is a syntax error, while one of ten still reaches the value
// check. For paths, 81 characters is the first length refused.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageLines,
    ::testing::Values(
        std::vector<std::string>{"X"}, std::vector<std::string>{"5"},
        std::vector<std::string>{"BAUD(2400)"}, std::vector<std::string>{"12"},
        std::vector<std::string>{"B(2400)", "B(4800)"},
        std::vector<std::string>{"B(2400)", "BR(2400)"},
        std::vector<std::string>{"B", "2400"}, std::vector<std::string>{"B"},
        std::vector<std::string>{"B()"}, std::vector<std::string>{"B(2400"},
        std::vector<std::string>{"B(2400", "2"}, std::vector<std::string>{"B(24 00)"},
        std::vector<std::string>{"B\t(2400)"},
        std::vector<std::string>{"B(12345678901)"},
        std::vector<std::string>{"S()"},
        std::vector<std::string>{"S(" + std::string(81, 'f') + ")"},
        std::vector<std::string>{"S(" + std::string(128, 'f') + ")"},
        // A quote still open takes the rest of the line.
        std::vector<std::string>{"S(\"A B)"}, std::vector<std::string>{"\"2"},
        std::vector<std::string>{"S(\"A\nB\")"},
        // "#" and "," end a path argument, as they end every token.
        std::vector<std::string>{"S(a#1.scr)"}, std::vector<std::string>{"S(a,b.scr)"},
        std::vector<std::string>{"B(24/00)"},
        std::vector<std::string>{std::string(65, '1')},
        std::vector<std::string>{std::string(200, 'B')}));

// Baud-rate arguments that are no number from 0 to 65535.
class NumberErrors : public ::testing::TestWithParam<std::string> {};

TEST_P(NumberErrors, EndWithTheBaudRateValueError) {
  pctest::reset();
  CommandLine line = with_args({"B(" + GetParam() + ")"});
  pctest::RunResult result = start_program(line);
  ASSERT_TRUE(result.exited);
  // The status is the same as for a syntax error, so only the screen text tells the two apart.
  EXPECT_EQ(result.status, EXIT_USAGE);
  // The list of rates follows, as for a number that is no rate.
  EXPECT_EQ(screen_text(), std::string(BANNER) + "++++ ERROR: ILLEGAL BAUDRATE VALUE\n" + RATE_LIST);
}

// 65536, 10000H and 200000Q are the same value, one past the 16-bit range. 65540 would pass as 4
// if it were cut to 16 bits, and 4294967296 as 0 if cut to 32. 115199, 115201 and 1C201H surround
// the one larger value allowed. 2A, 8Q, 2B and FFFF hold a character that is no digit in their
// radix. The \xC4 literal is kept apart from "1" because the escape would otherwise take that 1 as
// a further hex digit.
INSTANTIATE_TEST_SUITE_P(Arguments, NumberErrors,
                         ::testing::Values("12G", "65536", "65540", "99999", "10000H", "200000Q",
                                           "2A", "8Q", "2B", "-1", "1.5", "FFFF", "\xC4"
                                           "1",
                                           "115199", "115201", "1152000", "1C201H", "230400",
                                           "4294967296", "9999999999", "115200X"));

struct DirectoryCase {
  std::string path;
  // Includes the closing mark, so a file name can be appended directly; it is empty when the path
  // has no mark.
  std::string dir;
};

void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << describe_words({c.path}); }

class ProgramDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(ProgramDirectory, IsThePathUpToItsLastDirectoryMark) {
  pctest::reset();
  pctest::unset_env("TARVIK");
  // Built directly and not by with_args, which would put its own path first. The options behind it
  // show that odd characters in the path do not spill into the parsing of the rest.
  CommandLine line({GetParam().path, "2", "B(2400)"});
  ASSERT_FALSE(parse(line).exited) << screen_text();
  EXPECT_EQ(std::string(program_dir), GetParam().dir);
  // The options after the path are read as ever.
  EXPECT_EQ(com_port, 2);
  EXPECT_EQ(baud_rate, 2400);
}

// Backslash, slash and colon all count as marks, and the last one in the path decides: C:\A/B
// gives C:\A/ and A:TARVIK.EXE gives A:. Case is kept. Blanks, tabs, quotes, parentheses and
// commas have no meaning here, unlike in the options, and the 80-character limit on script paths
// does not apply.
INSTANTIATE_TEST_SUITE_P(
    Paths, ProgramDirectory,
    ::testing::Values(DirectoryCase{"C:\\TOOLS\\TARVIK.EXE", "C:\\TOOLS\\"},
                      DirectoryCase{"c:\\tools\\tarvik.exe", "c:\\tools\\"},
                      DirectoryCase{"A:TARVIK.EXE", "A:"}, DirectoryCase{"TARVIK.EXE", ""},
                      DirectoryCase{"", ""}, DirectoryCase{"C:\\A/B", "C:\\A/"},
                      DirectoryCase{"/usr/local/bin/tarvik", "/usr/local/bin/"},
                      DirectoryCase{"/tarvik", "/"},
                      DirectoryCase{"/opt/my tools/tarvik", "/opt/my tools/"},
                      DirectoryCase{"/x/(1),#a\tb/tarvik", "/x/(1),#a\tb/"},
                      DirectoryCase{"/x/\"q\"/it's/tarvik", "/x/\"q\"/it's/"},
                      DirectoryCase{"/x/" + std::string(900, 'd') + "/tarvik",
                                    "/x/" + std::string(900, 'd') + "/"}));

TEST(ProgramDirectory, PathWithALineEndIsRefused) {
  pctest::reset();
  // A tab in the path is accepted, but a line end is refused, just as it is inside a quoted script
  // name.
  CommandLine line({"/x\n/tarvik"});
  pctest::RunResult result = start_program(line);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, EXIT_USAGE);
  EXPECT_EQ(screen_text(), std::string(BANNER) + USAGE);
}

// A fuzzer parses many command lines in one process.
TEST(OptionDefaults, RestoreEveryLoadTimeValue) {
  pctest::reset();
  pctest::unset_env("TARVIK");
  CommandLine line({"/bin/tarvik", "2", "B(2400)", "S(A)"});
  ASSERT_FALSE(parse(line).exited);
  // Also forgets that a baud rate was given; otherwise the B(4800) below would be a repeat and end
  // in the usage text, as B(2400) B(4800) does on one line.
  options_load_defaults();
  EXPECT_EQ(com_port, 1);
  EXPECT_EQ(com_given, 0);
  EXPECT_EQ(baud_rate, 9600);
  EXPECT_EQ(baud_given, 0);
  EXPECT_EQ(script_requested, 0);
  EXPECT_STREQ(script_path, "");
  EXPECT_STREQ(program_dir, "");
  // The same options again are no repeats.
  CommandLine again({"/bin/tarvik", "B(4800)", "S(B)"});
  ASSERT_FALSE(parse(again).exited) << screen_text();
  EXPECT_EQ(baud_rate, 4800);
  EXPECT_STREQ(script_path, "B");
  // The second parse has to fill the directory again after the defaults emptied it.
  EXPECT_STREQ(program_dir, "/bin/");
}

}  // namespace
