// The program host that both mains run: what it says of a trace file it
// may not write and of a capture cut short, the same on every host (the
// Windows build runs these under wine).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/common/host_config.h"
#include "platform/common/program_host.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include "platform/windows/trace_file.h"
#else
#include "platform/posix/trace_file.h"
#endif

namespace {

std::map<std::string, std::string> environment;

const char* lookup(const char* name) {
  auto found = environment.find(name);
  return found == environment.end() ? nullptr : found->second.c_str();
}

// The built-in board's link reads the test kit's virtual clock.
struct TestClock : pc::ClockBackend {
  uint64_t now_ns() override { return pctest::now_ns(); }
  void wait(const pc::WaitHandle*, size_t, const pc::WaitHandle*, size_t, uint64_t) override {}
};
TestClock test_clock;

host::HostServices services() {
  host::HostServices given;
  given.clock = &test_clock;
  given.env = lookup;
  given.example_device = "DEVICE";
  given.board_hint = "a real board: TARVIK_COM1=DEVICE";
#ifdef _WIN32
  given.open_trace = win::open_trace_file;
#else
  given.open_trace = posix::open_trace_file;
#endif
  given.board_state_path = [](int, host::EnvLookup) { return std::string(); };
  return given;
}

class ProgramHost : public ::testing::Test {
 protected:
  void SetUp() override {
    pctest::reset();
    environment = {{"TARVIK_COM1", "sim"}};
  }
  TempDir dir;
};

// A trace file that cannot be opened is named on standard error, whichever
// display the program has: at the start without a full screen, at the exit
// after one (and on the status line meanwhile).
TEST_F(ProgramHost, ATraceFileThatCannotBeOpenedIsNamedWithPlainOutput) {
  std::string trace = dir.path("no-such-folder/t.txt");
  environment["TARVIK_TRACE"] = trace;
  host::program_host_start(services(), 0);
  testing::internal::CaptureStderr();
  host::program_host_displayed(false);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("trace " + trace + ": "), std::string::npos) << said;
}

TEST_F(ProgramHost, ATraceFileThatCannotBeOpenedIsNamedAtTheExitOfAFullScreen) {
  std::string trace = dir.path("no-such-folder/t.txt");
  environment["TARVIK_TRACE"] = trace;
  host::program_host_start(services(), 0);
  host::program_host_displayed(true);
  EXPECT_NE(host::program_status_text(400).find("trace " + trace + ": "), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::program_last_words(0), 0);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("trace " + trace + ": "), std::string::npos) << said;
}

// A capture that a full disk cut short is said at the exit, with what was
// lost.
TEST_F(ProgramHost, ACaptureCutShortIsSaidAtTheExit) {
  host::program_host_start(services(), 0);
  host::program_host_displayed(true);
  pctest::disk_space(5000);
  std::string capture = dir.path("cap.txt");
  DosFile* file = dos_open(capture.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::string text(12000, 'x');
  for (size_t at = 0; at < text.size(); at += 100) dos_write(text.data() + at, 100, file);
  dos_close(file);
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::program_last_words(0), 0);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("capture file " + capture + " is incomplete: 7000 bytes could not be written"),
            std::string::npos)
      << said;
}

// Where the built-in board keeps its memory, on every host: the setting,
// else the host's state folder, else nowhere; the other ports apart.
TEST(BoardState, PathFromTheSettingOrTheHostsFolder) {
  struct Case {
    std::map<std::string, std::string> env;
    int com;
    const char* folder;
    const char* path;
  } cases[] = {
      {{}, 1, "F", "F/sim-board.state"},
      {{}, 2, "F", "F/sim-board.state.com2"},
      {{{"TARVIK_SIM_STATE", "S"}}, 1, "F", "S"},
      {{{"TARVIK_SIM_STATE", "S"}}, 3, "", "S.com3"},
      {{{"TARVIK_SIM_STATE", ""}}, 1, "", ""},
  };
  for (const Case& c : cases) {
    environment = c.env;
    EXPECT_EQ(host::sim_state_path(c.com, lookup, c.folder), c.path) << c.com << " " << c.folder;
  }
}

}  // namespace
