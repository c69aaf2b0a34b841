// The whole start-up: the banner, the line report, the environment string,
// the line errors, and what happens after a boot that found no target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/receive.h"
#include "startup/command_line.h"
#include "startup/status.h"
#include "startup_fixture.h"

namespace {

// One start of the program and the screen it must leave. A null environment means TARVIK is unset,
// while "" means it is set but empty, and the two differ on screen: the empty string still gets
// its report line. Rows that end the program set exits; the others leave it out.
struct StartCase {
  std::vector<std::string> args;
  const char* environment;  // the TARVIK string, or 0 when unset
  std::string after_banner;  // the screen below the banner
  bool exits = false;
};

// Must stay in the namespace of StartCase, where googletest looks it up.
void PrintTo(const StartCase& c, std::ostream* out) {
  *out << describe_words(c.args);
  // An empty string prints as '' and an unset one not at all, so the two rows without arguments
  // can be told apart.
  if (c.environment != nullptr) *out << " TARVIK=" << describe_words({c.environment});
}

class StartUp : public ::testing::TestWithParam<StartCase> {};

// start_program stops a successful run as soon as the receive vector changes, so the screen holds
// the line report and nothing later. Such a run has not exited, and its status is expected to be
// 0.
TEST_P(StartUp, ShowsTheBannerAndTheLineReport) {
  const StartCase& c = GetParam();
  pctest::reset();
  // Both branches are needed, since a TARVIK string on the host running the tests could otherwise
  // decide the rows without arguments.
  if (c.environment != nullptr) {
    pctest::set_env("TARVIK", c.environment);
  } else {
    pctest::unset_env("TARVIK");
  }
  CommandLine line = with_args(c.args);
  pctest::RunResult result = start_program(line);
  EXPECT_EQ(result.exited, c.exits);
  EXPECT_EQ(result.status, c.exits ? EXIT_USAGE : 0);
  EXPECT_EQ(screen_text(), std::string(BANNER) + c.after_banner);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartUp,
    ::testing::Values(
        StartCase{{}, nullptr, "USING COM1: AT 9600 BAUD\n"},
        StartCase{{"2"}, nullptr, "USING COM2: AT 9600 BAUD\n"},
        StartCase{{"BAUDRATE (2400)"}, nullptr, "USING COM1: AT 2400 BAUD\n"},
        StartCase{{"b(57600)"}, nullptr, "USING COM1: AT 57600 BAUD\n"},
        StartCase{{"B(115200)"}, nullptr, "USING COM1: AT 115200 BAUD\n"},
        StartCase{{"SCRIPT (RUN.SCR)"}, nullptr,
                  "scriptpath = RUN.SCR\n\nUSING COM1: AT 9600 BAUD\n"},
        // The environment string stands in for missing arguments only.
        StartCase{{}, "br(4800) 2",
                  "ENVIRONMENT STRING: TARVIK= br(4800) 2\n\nUSING COM2: AT 4800 BAUD\n"},
        StartCase{{}, "", "ENVIRONMENT STRING: TARVIK=\n\nUSING COM1: AT 9600 BAUD\n"},
        StartCase{{"1"}, "br(4800) 2", "USING COM1: AT 9600 BAUD\n"},
        StartCase{{}, "#2,b(,1200)",
                  "ENVIRONMENT STRING: TARVIK= #2,b(,1200)\n\nUSING COM2: AT 1200 BAUD\n"},
        // Failures of the environment string look like those of arguments.
        StartCase{{}, "x", "ENVIRONMENT STRING: TARVIK= x\n\n" + std::string(USAGE), true},
        StartCase{{"S(A.SCR)", "S(B.SCR)"}, nullptr, "scriptpath = A.SCR\n\n" + std::string(USAGE),
                  true}));

// Checks the hardware side of the choice made on the command line: COM2 has its registers at 0x2F8
// and uses IRQ 3, which is vector 0x08 + 3 = 0x0B. The speed is read at the other end of the line,
// so it shows what was really programmed.
TEST(StartUp, LineIsOpenAtTheChosenRateWithTheInterruptHooked) {
  pctest::reset();
  CommandLine line = with_args({"2", "B(4800)"});
  start_program(line);
  EXPECT_EQ(uart_base, 0x2F8);
  EXPECT_EQ(pctest::peer(2).speed(), 4800u);
  EXPECT_NE(pctest::vector(0x0B), nullptr);
}

const std::string BAUD_LIST = std::string("++++ ERROR: INVALID BAUDRATE\n") + RATE_LIST;

// One message serves both for a port the machine lacks and for one the program does not take.
constexpr const char* BAD_COM_LINE = "++++ ERROR: ILLEGAL OR UNINSTALLED COM LINE\n";

// A command line together with the PC it runs on; an empty machine is the default configuration.
struct RefusalCase {
  std::vector<std::string> args;
  pctest::Config machine;
  std::string after_banner;
  int status;  // a refused rate is the user's option, a missing line the line's
};

// The machine is not printed, so the two rows with only the argument 3 look alike in a failure
// message and differ by their index.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << describe_words(c.args); }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// The machine is handed to reset, before the program starts, because start-up reads the port
// addresses while it selects the line.
TEST_P(Refusal, EndsTheProgramWithItsMessage) {
  pctest::reset(GetParam().machine);
  CommandLine line = with_args(GetParam().args);
  pctest::RunResult result = start_program(line);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(screen_text(), std::string(BANNER) + GetParam().after_banner);
}

// The rates 65535, 110 and 0 get through the option parser and are refused only here, against the
// list of rates. COM3 is refused even on a machine that gives an address for it, so its refusal
// does not depend on the port being absent. A zero address stands for a port that is not there.
INSTANTIATE_TEST_SUITE_P(
    LineErrors, Refusal,
    ::testing::Values(RefusalCase{{"BR(65535)"}, {}, BAUD_LIST, EXIT_USAGE},
                      RefusalCase{{"B(110)"}, {}, BAUD_LIST, EXIT_USAGE},
                      RefusalCase{{"B(0)"}, {}, BAUD_LIST, EXIT_USAGE},
                      RefusalCase{{"3"}, {}, BAD_COM_LINE, EXIT_LINE},
                      RefusalCase{{"4"}, {}, BAD_COM_LINE, EXIT_LINE},
                      RefusalCase{{"3"}, {.com_base = {0x3F8, 0x2F8, 0x3E8, 0x2E8}}, BAD_COM_LINE, EXIT_LINE},
                      RefusalCase{{"2"}, {.com_base = {0x3F8, 0, 0, 0}}, BAD_COM_LINE, EXIT_LINE},
                      RefusalCase{{"1"}, {.com_base = {0, 0x2F8, 0, 0}}, BAD_COM_LINE, EXIT_LINE},
                      // The COM line is refused before the rate is looked at.
                      RefusalCase{{"3", "B(110)"}, {}, BAD_COM_LINE, EXIT_LINE}));

TEST(StartUp, FailedBootStillLeadsIntoTheTerminal) {
  pctest::reset();
  CommandLine line = with_args({});
  // Nobody answers on the line; a key typed later reaches the target.
  pctest::key(0x2D78, 0, 100);
  pctest::RunResult result =
      pctest::run([&line] { program_entry(line.argc(), line.argv.data()); },
                  [] { return pctest::peer(1).received().size() >= 2; }, 400);
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.why, pctest::RunStopped::condition);
  EXPECT_EQ(pctest::peer(1).received(), pctest::Bytes({0x00, 'x'}));
  EXPECT_NE(pctest::vector(0x23), nullptr);
  // The run goes on, but says so and ends with the boot's status.
  EXPECT_EQ(run_status, EXIT_BOOT);
  EXPECT_EQ(program_status().line_set_up, 1);
  ASSERT_NE(program_status().boot_problem, nullptr);
}

// Without the port option the chosen port is not checked; one whose device
// never opened (the host leaves it out of the BIOS table) cannot work.
TEST(StartUp, PortWithoutALineIsAConfigurationThatCannotWork) {
  pctest::reset({.com_base = {0, 0x2F8, 0, 0}});
  CommandLine line = with_args({});
  pctest::RunResult result = pctest::run([&line] { program_entry(line.argc(), line.argv.data()); }, nullptr, 100);
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(run_status, EXIT_CONFIG);
}

// A command line that does not fit is refused, however it is made up: here
// the path '/TT' (six characters joined) and many words "1".
class LongCommandLine : public ::testing::TestWithParam<int> {};

// The most words "1" that fit after the path. Two places of the buffer are held back, the path
// takes six, and each word takes two, a blank and its digit. With a buffer of 108 that would be
// (108 - 2 - 6) / 2 = 50. The division rounds down, so one word more does not fit, whether the
// size is odd or even.
constexpr int FITTING_WORDS = (ARG_LINE_SIZE - 2 - 6) / 2;

// The word "1" is used because a COM digit may be repeated: a line that fits is then valid and
// selects COM1, and length alone can make it fail.
TEST_P(LongCommandLine, IsRefusedWhenItDoesNotFit) {
  pctest::reset();
  std::vector<std::string> words{"/TT"};
  for (int i = 0; i < GetParam(); i++) words.push_back("1");
  CommandLine line(words);
  pctest::RunResult result = start_program(line);
  if (GetParam() <= FITTING_WORDS) {
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(screen_text(), std::string(BANNER) + "USING COM1: AT 9600 BAUD\n");
  } else {
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, EXIT_USAGE);
    EXPECT_EQ(screen_text(), std::string(BANNER) + USAGE);
  }
}

// The last count that fits, the first that does not, and one far beyond, where a missing bound
// would write well past the buffer.
INSTANTIATE_TEST_SUITE_P(Words, LongCommandLine,
                         ::testing::Values(FITTING_WORDS, FITTING_WORDS + 1, 5000));

class LongProgramPath : public ::testing::TestWithParam<size_t> {};

TEST_P(LongProgramPath, IsTakenWhileItFits) {
  pctest::reset();
  pctest::unset_env("TARVIK");
  const size_t length = GetParam();
  CommandLine line({"/" + std::string(length - 8, 'd') + "/tarvik"});
  pctest::RunResult result = start_program(line);
  if (length + 3 <= ARG_LINE_SIZE - 2) {
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(std::string(program_dir), "/" + std::string(length - 8, 'd') + "/");
  } else {
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(screen_text(), std::string(BANNER) + USAGE);
  }
}

// The second and third lengths lie on either side of that limit, so a bound that is off by one
// fails one of them.
INSTANTIATE_TEST_SUITE_P(Lengths, LongProgramPath,
                         ::testing::Values(size_t(200), size_t(ARG_LINE_SIZE - 5),
                                           size_t(ARG_LINE_SIZE - 4), size_t(5000)));

// Only the presence of the usage text is checked, since the environment string is reported ahead
// of it in other cases and how much of a string this long appears is left open.
TEST(StartUp, EnvironmentStringThatDoesNotFitIsRefused) {
  pctest::reset();
  pctest::set_env("TARVIK", std::string(2000, '1'));
  CommandLine line = with_args({});
  pctest::RunResult result = start_program(line);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, EXIT_USAGE);
  EXPECT_NE(screen_text().find(USAGE), std::string::npos);
}

}  // namespace
