// Whether a pty is a session's controlling terminal: asked of the kernel
// through a short-lived child that must give the terminal back, and named
// from /proc.
#include "platform/posix/device_users.h"

#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A child in a session of its own that takes the pty as its controlling
// terminal (as a terminal window's shell does) and waits to be ended.
pid_t session_on(int slave) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    char result = setsid() >= 0 && ioctl(slave, TIOCSCTTY, 0) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &result, 1);
    pause();
    _exit(0);
  }
  char result = 'n';
  (void)!read(ready[0], &result, 1);
  close(ready[0]);
  close(ready[1]);
  return result == 'y' ? child : -1;
}

volatile sig_atomic_t handled = 0;
void note_signal(int) { handled = 1; }

void end(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(DeviceUsers, APtyIsRefusedOnlyAsASessionsTerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct stat device;
  ASSERT_EQ(fstat(slave, &device), 0);
  ASSERT_TRUE(posix::is_pty_slave(device.st_rdev));

  // Both ends held open, as a simulator holds them: a cable, asked twice
  // (the first answer must leave it as it was). Giving the pty back sends
  // the asking child SIGHUP and SIGCONT: the program's own handlers, which
  // share its memory, must not run for them.
  struct sigaction noting {}, hup_found {}, cont_found {};
  noting.sa_handler = note_signal;
  sigaction(SIGHUP, &noting, &hup_found);
  sigaction(SIGCONT, &noting, &cont_found);
  EXPECT_FALSE(posix::is_session_terminal(slave, device.st_rdev));
  sigaction(SIGHUP, &hup_found, nullptr);
  sigaction(SIGCONT, &cont_found, nullptr);
  EXPECT_EQ(handled, 0) << "a handler ran for the child's signals";
  EXPECT_FALSE(posix::is_session_terminal(slave, device.st_rdev));
  EXPECT_EQ(posix::controlling_process(device.st_rdev), "");

  // The probe gave it back: a session can still take it, and then it is
  // refused with the session named.
  pid_t shell = session_on(slave);
  ASSERT_GT(shell, 0);
  EXPECT_TRUE(posix::is_session_terminal(slave, device.st_rdev));
  EXPECT_EQ(posix::controlling_process(device.st_rdev).rfind("pid " + std::to_string(shell) + " (", 0), 0u)
      << posix::controlling_process(device.st_rdev);

  end(shell);
  EXPECT_FALSE(posix::is_session_terminal(slave, device.st_rdev));
  close(slave);
  close(master);
}

// The child is asked on the program's own processor; the program's own set
// of processors is what it was afterwards, whatever the answer.
TEST(DeviceUsers, AskingLeavesTheProgramsProcessorsAsTheyWere) {
  cpu_set_t found;
  ASSERT_EQ(sched_getaffinity(0, sizeof found, &found), 0);
  cpu_set_t given;
  CPU_ZERO(&given);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &found)) {
      CPU_SET(cpu, &given);
      ++taken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof given, &given), 0);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct stat device;
  ASSERT_EQ(fstat(slave, &device), 0);
  bool as_cable = posix::is_session_terminal(slave, device.st_rdev);
  cpu_set_t after_cable;
  sched_getaffinity(0, sizeof after_cable, &after_cable);
  pid_t shell = session_on(slave);
  bool as_terminal = shell > 0 && posix::is_session_terminal(slave, device.st_rdev);
  cpu_set_t after_terminal;
  sched_getaffinity(0, sizeof after_terminal, &after_terminal);
  if (shell > 0) end(shell);
  close(slave);
  close(master);
  sched_setaffinity(0, sizeof found, &found);
  EXPECT_FALSE(as_cable);
  EXPECT_TRUE(as_terminal);
  EXPECT_TRUE(CPU_EQUAL(&after_cable, &given));
  EXPECT_TRUE(CPU_EQUAL(&after_terminal, &given));
}

// The program's own terminal, also when none of its standard descriptors
// is on it: a child in a session of its own, its controlling terminal one
// pty, its standard descriptors on /dev/null, asks of that pty and of
// another (exit 0: as expected).
TEST(DeviceUsers, TheSessionsOwnTerminalIsKnownWithoutItsStandardDescriptors) {
  int master = -1, slave = -1, other_master = -1, other_slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
    struct stat own {}, other {};
    if (fstat(slave, &own) != 0 || fstat(other_slave, &other) != 0) _exit(2);
    if (!posix::is_own_terminal(slave, own.st_rdev)) _exit(3);
    if (posix::is_own_terminal(other_slave, other.st_rdev)) _exit(4);
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no session, 3: its own terminal missed, 4: another taken for it";
  for (int fd : {master, slave, other_master, other_slave}) close(fd);
}

}  // namespace
