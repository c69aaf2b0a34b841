// The reset command on a POSIX host: /bin/sh runs the user's command line in
// a process group of its own, with no input and its output kept here, and
// the whole group is ended when its time is up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/common/board_reset.h"
#include "platform/posix/monotonic_clock.h"

extern char** environ;

namespace host {

namespace {

constexpr size_t OUTPUT_KEPT = 4096;

// The last line the command wrote, in printable characters, shortened.
std::string last_line(const std::string& output) {
  // Line ends and blanks at the tail are skipped first: "a\nno board\r\n" gives end 9 and start 2,
  // so "no board".
  size_t end = output.find_last_not_of("\r\n \t");
  if (end == std::string::npos) return "";
  size_t start = output.find_last_of("\r\n", end);
  start = start == std::string::npos ? 0 : start + 1;
  std::string line;
  for (size_t i = start; i <= end && line.size() < 100; ++i) {
    unsigned char c = static_cast<unsigned char>(output[i]);
    line += c >= 0x20 && c < 0x7F ? char(c) : '?';
  }
  return line;
}

std::string with_output(const std::string& what, const std::string& output) {
  std::string line = last_line(output);
  return line.empty() ? what : what + ": " + line;
}

}  // namespace

// Starts the shell, then takes turns reading its output and asking whether it has ended. Only exit
// status 0 sets ok; the other ways out fill in problem. With timeout_s 0 the deadline has passed
// at the first check, and the group is killed.
CommandOutcome run_reset_command(const std::string& command, unsigned timeout_s, int com,
                                 const std::string& device) {
  CommandOutcome outcome;
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of the shell; the copies that dup2 makes at 1 and 2 do not
  // carry the flag and stay open there.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    outcome.problem = std::string("cannot start it: ") + std::strerror(errno);
    return outcome;
  }
  std::vector<std::string> settings;
  for (char** entry = environ; *entry; ++entry) {
    // Inherited entries of these two names are dropped, so the command finds only the values added
    // below.
    if (std::strncmp(*entry, "TARVIK_RESET_PORT=", 18) != 0 && std::strncmp(*entry, "TARVIK_RESET_DEVICE=", 20) != 0)
      settings.push_back(*entry);
  }
  settings.push_back("TARVIK_RESET_PORT=COM" + std::to_string(com));
  settings.push_back("TARVIK_RESET_DEVICE=" + device);
  std::vector<char*> env;
  // The pointers reach into the strings of settings, so they are taken after its last push_back:
  // growth could move the strings.
  for (std::string& s : settings) env.push_back(s.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Ignored signals and the signal mask survive an exec. Without this reset the command would
  // inherit, say, an ignored SIGPIPE.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
    sigaddset(&defaults, signal_number);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Group 0 means a new group whose number is the child's pid, which kill(-pid) below depends on.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  char shell[] = "/bin/sh", dash_c[] = "-c";
  std::string line = command;
  char* argv[] = {shell, dash_c, line.data(), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While this process held a write end too, read could never report the end of the output.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    outcome.problem = std::string("cannot start /bin/sh: ") + std::strerror(spawned);
    return outcome;
  }

  // Its output is read as it comes, so that it never waits on a full pipe,
  // until it has ended (what it left running in the background may hold
  // the pipe open), or its time is up.
  std::string output;
  uint64_t deadline = monotonic_ns() + uint64_t(timeout_s) * 1'000'000'000ull;
  int status = 0;
  bool ended = false, pipe_open = true;
  while (!ended) {
    uint64_t now = monotonic_ns();
    if (now >= deadline) break;
    pollfd fd{pipe_fds[0], POLLIN, 0};
    // At most 20 ms pass in poll before the child is asked after again; with the pipe closed there
    // is nothing to poll, and a 5 ms sleep keeps the loop from spinning.
    int wait_ms = pipe_open ? 20 : 5;
    if (pipe_open && poll(&fd, 1, wait_ms) > 0) {
      char buffer[512];
      ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      if (n > 0) {
        output.append(buffer, size_t(n));
        // The oldest bytes go, because the message quotes the last line.
        if (output.size() > OUTPUT_KEPT) output.erase(0, output.size() - OUTPUT_KEPT);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // A closed pipe does not mean the command has ended: it may have closed its output and run
        // on, so the loop continues until waitpid or the deadline.
        pipe_open = false;
      }
    } else if (!pipe_open) {
      timespec pause{0, wait_ms * 1'000'000L};
      nanosleep(&pause, nullptr);
    }
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) ended = true;
  }
  close(pipe_fds[0]);
  if (!ended) {
    // The negative pid reaches the shell's children in the group as well. The blocking waitpid
    // then collects the shell, so that no zombie is left.
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.problem = with_output("timed out after " + std::to_string(timeout_s) + " s, ended", output);
    return outcome;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    outcome.ok = true;
    return outcome;
  }
  std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                      : "ended by signal " + std::to_string(WTERMSIG(status));
  // A shell reports 127 for a command it cannot find, but a command may also exit with 127 itself,
  // hence the question mark.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) how += " (command not found?)";
  outcome.problem = with_output(how, output);
  return outcome;
}

}  // namespace host
