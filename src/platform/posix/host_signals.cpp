#include "platform/posix/host_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/model/machine.h"

namespace posix {
namespace {

int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t resize_pending = 0;
volatile sig_atomic_t continued = 0;
std::atomic<int> end_requests{0};
volatile sig_atomic_t break_signalled = 0;

struct SavedTerminal {
  std::atomic<int> fd{-1};
  termios settings;
};
constexpr int SAVED_MAX = 8;
SavedTerminal saved[SAVED_MAX];
char leave_text[128];
std::atomic<size_t> leave_length{0};

// The host terminal, and with all_devices the serial devices too.
void restore_terminals(bool all_devices = true) {
  size_t length = leave_length.load();
  if (length > 0 && write(1, leave_text, length) < 0) {
    // nothing more can be done from here
  }
  for (SavedTerminal& s : saved) {
    int fd = s.fd.load();
    if (fd >= 0 && (all_devices || fd <= 2)) tcsetattr(fd, TCSANOW, &s.settings);
  }
}

void on_break(int) {
  break_signalled = 1;
  pc::machine_raise_break();
  wake_up();
}

void on_end(int) {
  pc::machine_request_exit();
  wake_up();
  // A program that does not come to its next platform call is ended anyway
  // on the third request.
  if (end_requests.fetch_add(1) + 1 >= 3) {
    restore_terminals();
    _exit(0);
  }
}

void on_resize(int) {
  resize_pending = 1;
  wake_up();
}

void on_stop(int) {
  int saved_errno = errno;
  restore_terminals(false);  // the serial devices keep their line settings
  raise(SIGSTOP);             // here until continued
  continued = 1;
  resize_pending = 1;
  wake_up();
  errno = saved_errno;
}

// However the process was stopped (SIGSTOP, a debugger), whoever ran it
// meanwhile may have put the terminal back to its own settings: it is taken
// again and redrawn.
void on_continue(int) {
  continued = 1;
  resize_pending = 1;
  wake_up();
}

void on_crash(int number) {
  restore_terminals();
  signal(number, SIG_DFL);
  raise(number);
}

// SIGABRT sent by another process (kill -ABRT) asks the program to end, as
// SIGTERM does; raised by the program itself (abort) it is a crash.
void on_abort(int number, siginfo_t* info, void*) {
  if (info != nullptr && info->si_pid != getpid() && info->si_code <= 0) {
    on_end(number);
    return;
  }
  on_crash(number);
}

void handle(int number, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(number, &action, nullptr);
}

}  // namespace

void signals_install() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  handle(SIGINT, on_break, SA_RESTART);
  handle(SIGTERM, on_end, SA_RESTART);
  handle(SIGHUP, on_end, SA_RESTART);
  handle(SIGWINCH, on_resize, SA_RESTART);
  handle(SIGTSTP, on_stop, SA_RESTART);
  handle(SIGCONT, on_continue, SA_RESTART);
  handle(SIGPIPE, SIG_IGN, 0);
  // A file-size limit then makes a write come up short, as a full disk
  // does, instead of ending the program with the capture half written.
  handle(SIGXFSZ, SIG_IGN, 0);
  // The other signals whose default is to end the process end it as
  // SIGTERM does: XOFF to the board and the capture file written whole.
  for (int number : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPWR, SIGXCPU})
    handle(number, on_end, SA_RESTART);
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    handle(number, on_crash, SA_RESETHAND | SA_NODEFER);
  struct sigaction abort_action;
  std::memset(&abort_action, 0, sizeof abort_action);
  abort_action.sa_sigaction = on_abort;
  sigemptyset(&abort_action.sa_mask);
  abort_action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(SIGABRT, &abort_action, nullptr);
}

void signals_break_ends_program() { handle(SIGINT, on_end, SA_RESTART); }

bool signal_asked_to_end() { return break_signalled || end_requests.load() > 0; }

int wake_fd() { return wake_pipe[0]; }

void wake_drain() {
  char buffer[64];
  if (wake_pipe[0] < 0) return;
  while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

void wake_up() {
  int saved_errno = errno;
  char byte = 1;
  if (wake_pipe[1] >= 0 && write(wake_pipe[1], &byte, 1) < 0) {
    // the pipe is full: a wake-up is pending anyway
  }
  errno = saved_errno;
}

bool take_continued() {
  if (!continued) return false;
  continued = 0;
  return true;
}

bool display_event_pending() { return continued || resize_pending; }

bool take_resize() {
  if (!resize_pending) return false;
  resize_pending = 0;
  return true;
}

void crash_restore_add(int fd, const termios& settings) {
  crash_restore_remove(fd);
  for (SavedTerminal& s : saved) {
    if (s.fd.load() < 0) {
      s.settings = settings;
      s.fd.store(fd);
      return;
    }
  }
}

void crash_restore_remove(int fd) {
  for (SavedTerminal& s : saved)
    if (s.fd.load() == fd) s.fd.store(-1);
}

void crash_restore_text(const char* text) {
  size_t length = std::strlen(text);
  if (length > sizeof leave_text) length = sizeof leave_text;
  leave_length.store(0);
  std::memcpy(leave_text, text, length);
  leave_length.store(length);
}

}  // namespace posix
