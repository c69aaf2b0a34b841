// The host entry: builds the modelled PC from the environment and hands the
// program its command line.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/common/first_connection.h"
#include "platform/common/help_text.h"
#include "platform/common/host_config.h"
#include "platform/common/key_decoder.h"
#include "platform/common/plain_log.h"
#include "platform/common/program_host.h"
#include "platform/common/run_outcome.h"
#include "platform/common/shown_text.h"
#include "platform/common/status_pace.h"
#include "platform/common/system_host.h"
#include "platform/model/machine.h"
#include "platform/posix/terminal_display.h"
#include "platform/posix/host_signals.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/posix/program_paths.h"
#include "platform/posix/terminal_keys.h"
#include "platform/posix/trace_file.h"
#include "platform/posix/tty_serial.h"
#include "platform/run/cadence.h"

namespace {

posix::MonotonicClock host_clock;
pc::run::Cadence cadence(&host_clock);
posix::TerminalDisplay* display = nullptr;
posix::TerminalKeys* keys = nullptr;
host::StatusPace status_pace;
termios stdin_found;
bool stdin_raw = false;

const char* host_env(const char* name) { return std::getenv(name); }

std::string own_path(const char* given) {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    path[length] = '\0';
    return path;
  }
  if (char* resolved = realpath(given, nullptr)) {
    std::string result = resolved;
    std::free(resolved);
    return result;
  }
  return given;
}

void trouble(int fd) {
  for (int com = 1; com <= 4; ++com) {
    if (host::DeviceLine* device = host::program_device(com)) static_cast<posix::TtySerial*>(device)->on_trouble(fd);
    if (host::NetSerial* line = host::program_net_line(com)) line->on_trouble(fd);
  }
  if (keys) keys->on_trouble(fd);
}

void show_screen() {
  if (display) display->present(pc::machine_screen());
}

// A network port that has not been connected yet when the program opens
// it: the boot waits for it.
host::KeyDecoder first_wait_decoder;

// The keys typed while the port is awaited; true when one of them leaves.
// The others are dropped: nothing they could go to is there yet.
bool first_wait_keys_leave() {
  uint64_t now = host::monotonic_ns();
  pollfd p = {0, POLLIN, 0};
  while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    uint8_t bytes[host::KeyDecoder::CAPACITY];
    ssize_t n = ::read(0, bytes, first_wait_decoder.room());
    if (n <= 0) return true;  // the terminal is gone
    first_wait_decoder.feed(bytes, static_cast<size_t>(n), now);
    host::KeyEvent key;
    while (first_wait_decoder.next(&key, now))
      if (host::keystroke_leaves(key.keystroke)) return true;
  }
  return false;
}

uint64_t first_wait_keys_due() { return first_wait_decoder.deadline_ns(); }

// How the wait for a network port's first connection reads the terminal
// and learns of a signal.
void first_wait_input(host::FirstConnectionWait* how) {
  if (keys) {
    how->keys = 0;
    how->keys_leave = first_wait_keys_leave;
    how->keys_due_ns = first_wait_keys_due;
  }
  how->asked_to_end = posix::signal_asked_to_end;
}

// The serial device a user named for COMn, opened.
host::DeviceLine* open_device(int com, const std::string& path, std::string* reason) {
  posix::TtySerial* device = new posix::TtySerial(com, path);
  if (device->open_device(reason)) return device;
  delete device;
  return nullptr;
}

void make_stdin_raw();

[[gnu::hot]] void after_wait() {
  if (!display && host::watch_run(true)) posix::wake_up();
  if (display) {
    // A resize or a continue is shown at once. The status line is not
    // compared here: whatever ended the wait (a key, a byte) is the
    // program's to take first, and the status is compared in or before a
    // following wait (a device lost or back ends the wait that follows at
    // once).
    if (posix::display_event_pending()) display->present_host_changes(pc::machine_screen());
  } else if (stdin_raw && posix::take_continued()) {
    make_stdin_raw();  // stopped and continued: the terminal was put back
  }
}

void look_at_status() {
  status_pace.looked();
  if (display) display->present_host_changes(pc::machine_screen());
}

// The status line is compared when its pace says: before the wait, or
// within it (see status_pace.h).
[[gnu::hot]] uint64_t before_wait(uint64_t deadline_ns) {
  if (!display) {
    if (host::watch_run(true)) posix::wake_up();
    return pc::NEVER;
  }
  uint64_t now = host::monotonic_ns();
  uint64_t at = status_pace.look_at(now, deadline_ns);
  if (at > now) return at;
  look_at_status();
  return pc::NEVER;
}

void make_stdin_raw() {
  if (!stdin_raw && tcgetattr(0, &stdin_found) != 0) return;
  termios raw = stdin_found;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &raw) == 0) {
    stdin_raw = true;
    posix::crash_restore_add(0, stdin_found);
  }
}

void restore_everything() {
  pc::machine_restore_devices();
  if (stdin_raw) {
    tcsetattr(0, TCSANOW, &stdin_found);
    posix::crash_restore_remove(0);
    stdin_raw = false;
  }
  std::fflush(stdout);
}

// The program's host: the end of the process puts the terminal back and
// says again what the status line said.
class ProgramHost : public host::SystemHost {
 public:
  [[noreturn]] void exit(int status) override {
    restore_everything();
    if (display) {
      // The full-screen mode took the screen with it: what the program
      // showed last (the usage text, a line error, the end of the session)
      // stays readable in the terminal, as it stayed on the PC's screen.
      host::PlainLog last_screen(stdout);
      last_screen.finish(pc::machine_screen());
    }
    SystemHost::exit(host::program_last_words(status));
  }
};
ProgramHost program_host;

// Standard input, output and error closed by whoever started the program
// are opened on /dev/null, before anything else is opened: otherwise the
// serial device would become one of them and the program's own messages
// would go out on the target line.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int opened = open("/dev/null", O_RDWR);
    if (opened < 0) _exit(1);  // nothing can be said anywhere
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_descriptors();
  if (host::answered(argc, argv, "/dev/ttyUSB0", "man tarvik")) return std::fflush(stdout) == 0 ? 0 : 1;
  uint64_t start_ns = host::monotonic_ns();
  pc::MachineConfig config;
  config.ticks_since_midnight = true;
  pc::machine_reset(config);
  // After the reset, which forgets any exit request: a SIGTERM or SIGHUP
  // that came in between would be lost and the program would run on.
  posix::signals_install();
  pc::machine_set_host(&program_host);
  host_clock.set_trouble_handler(trouble);
  host_clock.set_after_wait(after_wait);
  host_clock.set_before_wait(before_wait, look_at_status);
  pc::machine_set_clock(&host_clock);
  pc::machine_set_run_policy(&cadence);

  host::HostServices services;
  services.clock = &host_clock;
  services.env = host_env;
  services.example_device = "/dev/ttyUSB0";
  services.board_hint = "a real board: TARVIK_COM1=/dev/ttyUSB0";
  services.open_device = open_device;
  services.open_trace = posix::open_trace_file;
  services.board_state_path = posix::sim_state_path;
  services.wake_up = posix::wake_up;
  services.show_screen = show_screen;
  services.first_wait_input = first_wait_input;
  host::program_host_start(services, start_ns);

  // The full screen only where keys can be read: with standard input not a
  // terminal (</dev/null, closed) there would be no F1 and no Ctrl-C, and
  // the terminal, set raw, would trap its user. Plain output then, and
  // SIGINT (Ctrl-C in the terminal) ends the program.
  if (isatty(1) && isatty(0)) {
    display = new posix::TerminalDisplay();
    if (display->start()) {
      display->set_status_source(host::program_status_text);
      pc::machine_set_display(display);
    } else {
      delete display;
      display = nullptr;
      host::say(std::string("this terminal (TERM=") + (std::getenv("TERM") ? std::getenv("TERM") : "") +
                ") cannot be driven; plain output");
    }
  }
  host::program_host_displayed(display != nullptr);
  if (isatty(0)) {
    if (!display) make_stdin_raw();
    keys = new posix::TerminalKeys(0);
    pc::machine_set_keys(keys);
  } else {
    posix::signals_break_ends_program();
  }

  std::atexit(restore_everything);
  host::program_host_running();

  host::program_host_enter(argc, argv, posix::program_path(argv[0], own_path(argv[0])));
}
