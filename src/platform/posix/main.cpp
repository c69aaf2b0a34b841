// The host entry: builds the modelled PC from the environment and hands the
// program its command line.
#include <fcntl.h>
#include <limits.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/board_line.h"
#include "platform/common/board_reset.h"
#include "platform/common/capture_stamp.h"
#include "platform/posix/curses_display.h"
#include "platform/posix/first_connection.h"
#include "platform/common/help_text.h"
#include "platform/common/host_config.h"
#include "platform/posix/host_signals.h"
#include "platform/common/line_trace.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/common/net_serial.h"
#include "platform/common/plain_log.h"
#include "platform/common/port_problems.h"
#include "platform/posix/posix_host.h"
#include "platform/common/program_flags.h"
#include "platform/common/shown_text.h"
#include "platform/common/status_line.h"
#include "platform/posix/terminal_keys.h"
#include "platform/posix/trace_file.h"
#include "platform/posix/tty_serial.h"
#include "platform/model/machine.h"
#include "platform/run/cadence.h"
#include "sim_board.h"
#include "startup/startup.h"
#include "startup/status.h"

namespace {

// Standard output could not be written whole.
constexpr int EXIT_OUTPUT = 1;

host::MonotonicClock host_clock;
pc::run::Cadence cadence(&host_clock);
host::CursesDisplay* curses = nullptr;
host::PlainLog* plain_log = nullptr;
host::TerminalKeys* keys = nullptr;
host::TtySerial* devices[4] = {};
host::NetSerial* net_lines[4] = {};
pc::SerialBackend* lines[4] = {};
bool board_by_default = false;
// What the reset command is doing, on the status line while the boot
// waits for it (nothing else is drawn meanwhile).
std::string reset_busy;
std::unique_ptr<host::BoardReset> resets[4];  // the ports' resets, for the program's whole run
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

// A trace that could not be written whole (a full disk).
std::string trace_loss_text() {
  const host::LineTrace::Loss& loss = host::LineTrace::loss();
  const char* path = std::getenv("TARVIK_TRACE");
  return std::string("trace file ") + (path ? path : "") + " is incomplete: " + std::to_string(loss.lines) +
         " lines could not be written (" + std::strerror(loss.error) + ")";
}

// The status line: the program's port with its speed or what is wrong with
// it, what is running, the device, and what the user must know about the
// other ports.
std::string status_text(int width) {
  ProgramStatus program = program_status();
  int com = program.com_port >= 1 && program.com_port <= 4 ? program.com_port : 1;
  host::StatusParts parts;
  parts.port = "COM" + std::to_string(com);
  if (host::TtySerial* device = devices[com - 1]) {
    if (!device->lost())
      parts.state = std::to_string(device->line_bits()) + " 8N1";
    else if (!device->in_use_by().empty())
      parts.state = "NOW IN USE by " + device->in_use_by() + " - waiting for it to be free";
    else
      parts.state = "LOST - waiting for it to come back";
    parts.device = device->path();
  } else if (host::NetSerial* line = net_lines[com - 1]) {
    parts.state = line->state_text();
    parts.device = line->address().text;
  } else if (lines[com - 1]) {
    parts.port.clear();
    parts.state = lines[com - 1]->describe();
  } else if (!host::port_problem(com).reason.empty()) {
    parts.state = host::port_problem(com).reason;
    parts.device = host::port_problem(com).device;
  } else {
    parts.state = "no device (set TARVIK_COM" + std::to_string(com) + ")";
  }
  host::add_program_flags(program, com, &parts);
  for (int i = 1; i <= 4; ++i)
    if (i != com && !host::port_problem(i).reason.empty()) parts.notes.push_back(host::port_problem_text(i));
  for (int i = 1; i <= 4; ++i)
    if (!host::port_note(i).empty()) parts.notes.push_back(host::port_note(i));
  if (host::LineTrace::loss().lines > 0) parts.notes.push_back(trace_loss_text());
  if (!reset_busy.empty()) parts.notes.insert(parts.notes.begin(), reset_busy);
  if (board_by_default) parts.hints.push_back("a real board: TARVIK_COM1=/dev/ttyUSB0");
  return host::status_line(parts, width > 0 ? static_cast<size_t>(width) : 0);
}

void trouble(int fd) {
  for (host::TtySerial* device : devices)
    if (device) device->on_trouble(fd);
  for (host::NetSerial* line : net_lines)
    if (line) line->on_trouble(fd);
  if (keys) keys->on_trouble(fd);
}

void lost_during_boot(int com);

// Without a terminal the user learns of a lost device on stderr; with one,
// the status line says it.
void line_changed(host::TtySerial& line, bool lost) {
  if (lost) lost_during_boot(line.com());
  if (curses) {
    host::wake_up();  // the next wait returns at once and shows the status
    return;
  }
  std::string what = !lost ? "device back"
                     : line.in_use_by().empty()
                         ? "device lost, waiting for it to come back"
                         : "now in use by " + line.in_use_by() + ", waiting for it to be free";
  host::say("COM" + std::to_string(line.com()) + " " + line.path() + ": " + what);
}

// A network port's connection, made or failed: as for a device, on the
// status line or on stderr.
void net_changed(host::NetSerial& line, bool up, const std::string& reason) {
  if (!up) lost_during_boot(line.com());
  if (curses) {
    host::wake_up();
    return;
  }
  std::fprintf(stderr, "%s\n", host::shown_text(host::net_change_text(line, up, reason)).c_str());
}

void show_screen() {
  if (curses) curses->present(pc::machine_screen());
}

// A network port that has not been connected yet when the program opens
// it: the boot waits for it.
void first_connection_wait(host::NetSerial& line) {
  if (!curses)
    host::say("COM" + std::to_string(line.com()) + " " + line.address().text +
              ": waiting for the first connection before the boot");
  host::FirstConnectionWait how;
  how.clock = &host_clock;
  how.key_fd = keys ? 0 : -1;
  how.show = show_screen;
  host::wait_for_first_connection(line, how);
}

// A problem of a port's reset or of a setting: on the status line, and on standard error
// at once once the program runs without a terminal (before that, with the
// other port notes).
bool program_running = false;

void say_note(int com, const std::string& text) {
  std::string& note = host::port_note(com);
  note = note.empty() ? text : note + "; " + text;
  if (curses) {
    host::wake_up();
  } else if (program_running) {
    host::say(text);  // a reset command's words are outside text too
    std::fflush(stderr);
  }
}

// The program's line lost while the boot or the load runs: what the screen
// then says (CONFIGURATION ERROR!, a monitor that does not answer) is not
// the wrong rate it usually means. Said once, and kept on the status line.
void lost_during_boot(int com) {
  static bool said[4] = {};
  ProgramStatus program = program_status();
  if (!program.booting || program.com_port != com || said[com - 1]) return;
  said[com - 1] = true;
  say_note(com, "COM" + std::to_string(com) + " was lost during the boot: start again once it is back");
}

void show_reset_busy(int, const std::string& text) {
  reset_busy = text;
  if (curses) curses->present(pc::machine_screen());
}

// The reset the environment sets for the port, played by its UART.
void attach_reset(int com, const std::string& device, host::BoardReset::LinesProblem lines_problem) {
  resets[com - 1].reset(
      host::BoardReset::from_environment(com, device, host_env, lines_problem, say_note, show_reset_busy));
  if (resets[com - 1]) pc::machine_set_reset(com, resets[com - 1]->plan());
}

void make_stdin_raw();

void after_wait() {
  if (curses) {
    // A resize or a continue is shown at once. The status line is not
    // compared here: whatever ended the wait (a key, a byte) is the
    // program's to take first, and the status is compared before the next
    // wait (a device lost or back ends the wait that follows at once).
    if (host::display_event_pending()) curses->present_host_changes(pc::machine_screen());
  } else if (stdin_raw && host::take_continued()) {
    make_stdin_raw();  // stopped and continued: the terminal was put back
  }
}

void before_wait() {
  if (curses) curses->present_host_changes(pc::machine_screen());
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
    host::crash_restore_add(0, stdin_found);
  }
}

void restore_everything() {
  pc::machine_restore_devices();
  if (stdin_raw) {
    tcsetattr(0, TCSANOW, &stdin_found);
    host::crash_restore_remove(0);
    stdin_raw = false;
  }
  std::fflush(stdout);
}

host::PortPlan port_plan;

// After "ILLEGAL OR UNINSTALLED COM LINE": what is wrong with the chosen port.
void say_why_no_line(bool problems_said) {
  std::string why = host::why_no_line(program_status().com_port, port_plan, "/dev/ttyUSB0", problems_said);
  if (!why.empty()) host::say(why);
}

// The program's host: the end of the process puts the terminal back and
// says again what the status line said.
class ProgramHost : public host::PosixHost {
 public:
  [[noreturn]] void exit(int status) override {
    restore_everything();
    if (curses) {
      // The full-screen mode took the screen with it: what the program
      // showed last (the usage text, a line error, the end of the session)
      // stays readable in the terminal, as it stayed on the PC's screen.
      host::PlainLog last_screen(stdout);
      last_screen.finish(pc::machine_screen());
      // The status line is gone with the screen: say it again, or, when
      // the chosen port has no line, why.
      if (status == EXIT_LINE) {
        say_why_no_line(false);
      } else {
        host::say_port_problems();
      }
      for (host::NetSerial* line : net_lines)
        if (line && line->unconnected_at_end()) host::say(line->describe());
    } else if (status == EXIT_LINE) {
      say_why_no_line(true);  // the ports' problems were said at the start
    }
    // A capture file that could not be written whole (a full disk) is said
    // at the end, with or without a terminal; the status line said it while
    // capture was on.
    const char* path;
    uint32_t lost;
    for (size_t i = 0; pc::machine_file_loss(i, &path, &lost); ++i)
      host::say(std::string("capture file ") + path + " is incomplete: " + std::to_string(lost) +
                " bytes could not be written");
    if (host::LineTrace::loss().lines > 0) host::say(trace_loss_text());
    // Plain output cut short (a full disk) is not a session that went well.
    if (plain_log && plain_log->write_error() != 0) {
      host::say(std::string("standard output is incomplete: ") + std::strerror(plain_log->write_error()));
      if (status == 0) status = EXIT_OUTPUT;
    }
    std::fflush(stderr);
    PosixHost::exit(status);
  }
};
ProgramHost program_host;

// The line as the UART sees it: with TARVIK_TRACE set, behind a trace of
// every byte that crosses it (all ports into the one file).
std::FILE* trace_file = nullptr;
uint64_t trace_start_ns = 0;

// TARVIK_CAPTURE_TIME: the time in front of each captured line; a setting
// that names no stamp is said with the port notes.
void attach_capture_stamp(host::CaptureStamp::MonotonicNs now) {
  std::string problem;
  if (host::CaptureStamp* stamp =
          host::CaptureStamp::from_setting(host_env("TARVIK_CAPTURE_TIME"), now, trace_start_ns, &problem))
    pc::machine_set_line_stamp(stamp);
  if (!problem.empty()) say_note(1, problem);
}

pc::SerialBackend* traced(int com, pc::SerialBackend* line) {
  const char* path = std::getenv("TARVIK_TRACE");
  if (path == nullptr || *path == '\0') return line;
  static bool refused = false;  // said once, not for every port
  if (refused) return line;
  if (trace_file == nullptr) {
    std::string reason;
    trace_file = host::open_trace_file(path, &reason);
    if (trace_file == nullptr) {
      host::port_note(com) = std::string("trace ") + path + ": " + reason;
      refused = true;
      return line;
    }
  }
  return new host::LineTrace(com, line, trace_file, trace_start_ns);
}

void attach_board(int com) {
  board::BoardConfig config;
  config.state_file = host::sim_state_path(com, host_env);
  if (!config.state_file.empty() && !host::make_parent_folders(config.state_file))
    config.state_file.clear();
  board::SimBoard* sim = new board::SimBoard(config);
  if (!sim->state_problem().empty())
    host::port_note(com) = "COM" + std::to_string(com) + " board state " + config.state_file + ": " +
                           sim->state_problem() + ", the board starts empty";
  lines[com - 1] = new host::BoardLine(com, pc::make_link(sim, &host_clock));
  pc::machine_set_serial(com, host::COM_BASES[com - 1], traced(com, lines[com - 1]));
  attach_reset(com, "sim", nullptr);
}

// The earlier port that already has the device at path, or 0.
int port_with_device(const std::string& path) {
  char* wanted = realpath(path.c_str(), nullptr);
  int found = 0;
  for (int i = 0; wanted && i < 4 && !found; ++i) {
    if (!devices[i]) continue;
    char* other = realpath(devices[i]->path().c_str(), nullptr);
    if (other && std::strcmp(other, wanted) == 0) found = i + 1;
    std::free(other);
  }
  std::free(wanted);
  return found;
}

void attach_device(int com, const std::string& path) {
  if (int other = port_with_device(path)) {
    host::port_refused(com, path, "already used by COM" + std::to_string(other));
    return;
  }
  host::TtySerial* device = new host::TtySerial(com, path);
  std::string reason;
  if (!device->open_device(&reason)) {
    delete device;
    host::port_refused(com, path, reason);
    return;
  }
  device->set_change_handler(line_changed);
  devices[com - 1] = device;
  lines[com - 1] = device;
  pc::machine_set_serial(com, host::COM_BASES[com - 1], traced(com, device));
  attach_reset(com, path, [device] {
    return device->has_modem_lines() ? std::string() : std::string("the device has no modem lines (a pty has none)");
  });
}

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

void attach_network(int com, const std::string& text) {
  std::string reason;
  host::NetSerial* line = host::open_net_line(com, text, &reason);
  if (line == nullptr) {
    host::port_refused(com, text, reason);
    return;
  }
  net_lines[com - 1] = line;
  lines[com - 1] = line;
  pc::machine_set_serial(com, host::COM_BASES[com - 1], traced(com, line));
  attach_reset(com, text, [line] { return line->modem_lines_problem(); });
}

// --help and --version are answered on standard output before anything
// is opened; every other command line goes to the program.
bool answered(int argc, char** argv) {
  host::HostAnswer answer = host::host_answer(argc, argv);
  if (answer == host::HostAnswer::none) return false;
  std::string text = answer == host::HostAnswer::help
                         ? host::help_text("/dev/ttyUSB0", "man tarvik")
                         : host::version_text();
  std::fputs(text.c_str(), stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_descriptors();
  if (answered(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  trace_start_ns = host::monotonic_ns();
  pc::MachineConfig config;
  config.ticks_since_midnight = true;
  pc::machine_reset(config);
  // After the reset, which forgets any exit request: a SIGTERM or SIGHUP
  // that came in between would be lost and the program would run on.
  host::signals_install();
  pc::machine_set_host(&program_host);
  host_clock.set_trouble_handler(trouble);
  host_clock.set_after_wait(after_wait);
  host_clock.set_before_wait(before_wait);
  pc::machine_set_clock(&host_clock);
  pc::machine_set_run_policy(&cadence);

  port_plan = host::plan_ports(host_env);
  board_by_default = port_plan.board_by_default;
  for (int com = 1; com <= 4; ++com) {
    const host::PortChoice& choice = port_plan.ports[com - 1];
    if (choice.kind == host::PortChoice::board) attach_board(com);
    if (choice.kind == host::PortChoice::device) attach_device(com, choice.path);
    if (choice.kind == host::PortChoice::network) attach_network(com, choice.path);
  }
  attach_capture_stamp(host::monotonic_ns);

  // The full screen only where keys can be read: with standard input not a
  // terminal (</dev/null, closed) there would be no F1 and no Ctrl-C, and
  // the terminal, set raw, would trap its user. Plain output then, and
  // SIGINT (Ctrl-C in the terminal) ends the program.
  if (isatty(1) && isatty(0)) {
    curses = new host::CursesDisplay();
    if (curses->start()) {
      curses->set_status_source(status_text);
      pc::machine_set_display(curses);
    } else {
      delete curses;
      curses = nullptr;
      host::say(std::string("this terminal (TERM=") + (std::getenv("TERM") ? std::getenv("TERM") : "") +
                ") cannot be driven; plain output");
    }
  }
  if (!curses) {
    plain_log = new host::PlainLog(stdout, pc::machine_screen);
    pc::machine_set_display(plain_log);
    host::say_port_problems();
  }
  for (host::NetSerial* line : net_lines) {
    if (!line) continue;
    if (!curses && !line->connected()) net_changed(*line, false, line->reason());
    line->set_change_handler(net_changed);
    line->set_first_wait(first_connection_wait);
  }
  if (isatty(0)) {
    if (!curses) make_stdin_raw();
    keys = new host::TerminalKeys(0);
    pc::machine_set_keys(keys);
  } else {
    host::signals_break_ends_program();
  }

  std::atexit(restore_everything);
  program_running = true;

  std::string self = host::program_path(argv[0], own_path(argv[0]));
  std::vector<char*> args(argv, argv + argc);
  if (args.empty()) args.push_back(nullptr);
  args[0] = const_cast<char*>(self.c_str());
  args.push_back(nullptr);
  program_entry(argc > 0 ? argc : 1, args.data());
}
