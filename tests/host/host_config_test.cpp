// The machine as the environment describes it: the COM ports and the place
// of the built-in board's memory.
#include "platform/common/host_config.h"
#include "platform/posix/program_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

// Stands a map in for the process environment and checks what the host derives from it: which COM
// port gets a device or the built-in board, and where that board keeps its memory file. Those
// tests fill environment first and pass lookup to the code they check. The rest make real folders
// under /tmp and check the wording for a port that cannot be opened.
std::map<std::string, std::string> environment;
// Like getenv, gives null for a missing name and an empty string for one set to nothing. The
// pointer leads into the map, so it must not be used after environment is assigned again.
const char* lookup(const char* name) {
  auto it = environment.find(name);
  return it == environment.end() ? nullptr : it->second.c_str();
}

TEST(PortPlan, NoPortSetMeansTheBuiltInBoardOnCom1) {
  environment = {};
  host::PortPlan plan = host::plan_ports(lookup);
  EXPECT_TRUE(plan.board_by_default);
  EXPECT_EQ(plan.ports[0].kind, host::PortChoice::board);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(plan.ports[i].kind, host::PortChoice::none);

  environment = {{"TARVIK_COM1", ""}};  // set but empty counts as not set
  EXPECT_TRUE(host::plan_ports(lookup).board_by_default);
}

TEST(PortPlan, DevicesAndBoardsAsNamed) {
  environment = {{"TARVIK_COM2", "/dev/ttyUSB0"}, {"TARVIK_COM3", "SIM"}};
  host::PortPlan plan = host::plan_ports(lookup);
  EXPECT_FALSE(plan.board_by_default);
  EXPECT_EQ(plan.ports[0].kind, host::PortChoice::none);  // no board behind COM1 then
  EXPECT_EQ(plan.ports[1].kind, host::PortChoice::device);
  EXPECT_EQ(plan.ports[1].path, "/dev/ttyUSB0");
  EXPECT_EQ(plan.ports[2].kind, host::PortChoice::board);
}

TEST(SimState, WhereTheBoardKeepsItsMemory) {
  environment = {{"HOME", "/home/u"}};
  EXPECT_EQ(posix::sim_state_path(1, lookup), "/home/u/.local/state/tarvik/sim-board.state");
  EXPECT_EQ(posix::sim_state_path(2, lookup), "/home/u/.local/state/tarvik/sim-board.state.com2");
  environment = {{"HOME", "/home/u"}, {"XDG_STATE_HOME", "/var/x"}};
  EXPECT_EQ(posix::sim_state_path(1, lookup), "/var/x/tarvik/sim-board.state");
  environment = {{"HOME", "/home/u"}, {"XDG_STATE_HOME", "relative"}};  // not absolute: ignored
  EXPECT_EQ(posix::sim_state_path(1, lookup), "/home/u/.local/state/tarvik/sim-board.state");
  environment = {{"TARVIK_SIM_STATE", "/tmp/b.state"}, {"HOME", "/home/u"}};
  EXPECT_EQ(posix::sim_state_path(1, lookup), "/tmp/b.state");
  EXPECT_EQ(posix::sim_state_path(3, lookup), "/tmp/b.state.com3");
  environment = {};
  EXPECT_EQ(posix::sim_state_path(1, lookup), "");
}

TEST(SimState, ParentFoldersAreMade) {
  // An array and not a pointer to a literal, since mkdtemp writes the chosen name over the X's.
  char base[] = "/tmp/tarvik-host-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  std::string file = std::string(base) + "/a/b/state";
  EXPECT_TRUE(host::make_parent_folders(file));
  struct stat st;
  EXPECT_EQ(stat((std::string(base) + "/a/b").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(host::make_parent_folders(file));  // again: already there
  // rmdir takes empty folders only, so the innermost goes first.
  rmdir((std::string(base) + "/a/b").c_str());
  rmdir((std::string(base) + "/a").c_str());
  rmdir(base);
}

}  // namespace

#include <cerrno>

#include "platform/posix/tty_serial.h"

namespace {

TEST(OpenFailure, TheReasonAsTheUserShouldReadIt) {
  EXPECT_EQ(posix::open_failure_text(ENOENT, "/dev/ttyUSB0"), "not found");
  EXPECT_EQ(posix::open_failure_text(EISDIR, "/dev"), "a folder, not a serial device");
  // The advice for a device that is there is the device's own (see
  // device_permission_test.cpp); without one to look at, the bare reason.
  EXPECT_EQ(posix::open_failure_text(EACCES, "/nonexistent/ttyUSB0"), "permission denied");
  // A holder that cannot be named: the command that names it.
  EXPECT_EQ(posix::open_failure_text(EBUSY, "/nonexistent"),
            "busy: another user's program has it open (sudo fuser -v names it)");
}

}  // namespace
