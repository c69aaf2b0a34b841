// The Windows entry: builds the modelled PC on the Windows console and COM
// ports and hands the program its command line.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/shown_text.h"
#include "platform/common/board_line.h"
#include "platform/common/board_reset.h"
#include "platform/common/capture_stamp.h"
#include "platform/common/help_text.h"
#include "platform/common/host_config.h"
#include "platform/common/line_trace.h"
#include "platform/common/port_problems.h"
#include "platform/common/net_serial.h"
#include "platform/common/plain_log.h"
#include "platform/common/port_address.h"
#include "platform/common/program_flags.h"
#include "platform/common/status_line.h"
#include "platform/model/machine.h"
#include "platform/run/cadence.h"
#include "platform/windows/com_port.h"
#include "platform/windows/console_display.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/win_clock.h"
#include "platform/windows/windows_host.h"
#include "sim_board.h"
#include "startup/startup.h"
#include "startup/status.h"

namespace {

win::WinClock* host_clock = nullptr;
pc::run::Cadence* cadence = nullptr;
win::ConsoleState console_found;
win::ConsoleDisplay* console = nullptr;
win::ConsoleKeys* keys = nullptr;
host::PlainLog* plain_log = nullptr;
win::ComPort* devices[4] = {};
host::NetSerial* net_lines[4] = {};
pc::SerialBackend* lines[4] = {};
bool board_by_default = false;
std::string trace_problem;  // TARVIK_TRACE's file did not open
// What the reset command is doing, on the status line while the boot
// waits for it (nothing else is drawn meanwhile).
std::string reset_busy;
std::unique_ptr<host::BoardReset> resets[4];  // the ports' resets, for the program's whole run
bool keys_read = false;  // the console's keys reach the program

const char* host_env(const char* name) { return std::getenv(name); }

// The program's own file, in the character set the C library's file names
// use (the ANSI code page), so BOOT and FLASH open beside it.
std::string own_path(const char* given) {
  wchar_t wide[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, wide, DWORD(sizeof wide / sizeof wide[0]));
  if (length == 0 || length >= sizeof wide / sizeof wide[0]) return given ? given : "";
  char narrow[MAX_PATH * 8];
  BOOL lossy = FALSE;
  int size = WideCharToMultiByte(CP_ACP, 0, wide, int(length), narrow, int(sizeof narrow) - 1, nullptr, &lossy);
  if (size <= 0 || lossy) return given ? given : "";
  narrow[size] = '\0';
  return narrow;
}

// Where the built-in board keeps its memory: TARVIK_SIM_STATE, else the
// user's local application data; "" when there is none (memory only).
std::string sim_state_path(int com) {
  std::string path;
  const char* given = host_env("TARVIK_SIM_STATE");
  const char* local = host_env("LOCALAPPDATA");
  if (given && *given) {
    path = given;
  } else if (local && *local) {
    path = std::string(local) + "/tarvik/sim-board.state";
  } else {
    return "";
  }
  return com == 1 ? path : path + ".com" + std::to_string(com);
}

// The status line, as on Linux: the port with its speed or what is wrong
// with it, what is running, the device, and the other ports' problems.
std::string status_text(int width) {
  ProgramStatus program = program_status();
  int com = program.com_port >= 1 && program.com_port <= 4 ? program.com_port : 1;
  host::StatusParts parts;
  parts.port = "COM" + std::to_string(com);
  if (win::ComPort* device = devices[com - 1]) {
    parts.state = device->lost() ? "LOST - waiting for it to come back"
                                 : std::to_string(device->line_bits()) + " 8N1";
    parts.device = device->shown_name();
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
  if (!trace_problem.empty()) parts.notes.push_back(trace_problem);
  if (!reset_busy.empty()) parts.notes.insert(parts.notes.begin(), reset_busy);
  if (host::LineTrace::loss().lines > 0)
    parts.notes.push_back(std::string("trace file ") + std::getenv("TARVIK_TRACE") + " is incomplete: " +
                          std::to_string(host::LineTrace::loss().lines) + " lines could not be written");
  if (board_by_default) parts.hints.push_back("a real board: set TARVIK_COM1=COM3");
  return host::status_line(parts, width > 0 ? static_cast<size_t>(width) : 0);
}

void lost_during_boot(int com);

void line_changed(win::ComPort& line, bool lost) {
  if (lost) lost_during_boot(line.com());
  if (console) {
    host_clock->wake_up();  // the next wait returns at once and shows the status
    return;
  }
  host::say("COM" + std::to_string(line.com()) + " " + line.device() + ": " +
            (lost ? "device lost, waiting for it to come back" : "device back"));
}

// A network port's connection, made or failed: as for a device, on the
// status line or on standard error.
void net_changed(host::NetSerial& line, bool up, const std::string& reason) {
  if (!up) lost_during_boot(line.com());
  if (console) {
    host_clock->wake_up();
    return;
  }
  std::fprintf(stderr, "%s\n", host::shown_text(host::net_change_text(line, up, reason)).c_str());
}

// A problem of a port's reset or of a setting: on the status line, and on standard error
// at once once the program runs without a console (before that, with the
// other port notes).
bool program_running = false;

void say_note(int com, const std::string& text) {
  std::string& note = host::port_note(com);
  note = note.empty() ? text : note + "; " + text;
  if (console) {
    host_clock->wake_up();
  } else if (program_running) {
    host::say(text);  // a reset command's words are outside text too
    std::fflush(stderr);
  }
}

// The program's line lost while the boot or the load runs: what the screen
// then says is not the wrong rate it usually means. Said once.
void lost_during_boot(int com) {
  static bool said[4] = {};
  ProgramStatus program = program_status();
  if (!program.booting || program.com_port != com || said[com - 1]) return;
  said[com - 1] = true;
  say_note(com, "COM" + std::to_string(com) + " was lost during the boot: start again once it is back");
}

void show_reset_busy(int, const std::string& text) {
  reset_busy = text;
  if (console) console->present(pc::machine_screen());
}

void attach_reset(int com, const std::string& device, host::BoardReset::LinesProblem lines_problem) {
  resets[com - 1].reset(
      host::BoardReset::from_environment(com, device, host_env, lines_problem, say_note, show_reset_busy));
  if (resets[com - 1]) pc::machine_set_reset(com, resets[com - 1]->plan());
}

void after_wait() {
  if (console) console->present_host_changes(pc::machine_screen(), keys && keys->take_resized());
}

void restore_everything() {
  pc::machine_restore_devices();
  console_found.restore();
  std::fflush(stdout);
}

// The screen as plain text lines on the console. The plain log writes
// UTF-8, which goes to the console as wide characters, whatever its code
// page.
void write_last_screen() {
  std::FILE* text = std::tmpfile();
  if (text == nullptr) return;
  host::PlainLog last_screen(text);
  last_screen.finish(pc::machine_screen());
  std::string bytes;
  std::rewind(text);
  for (int c; (c = std::fgetc(text)) != EOF;) bytes += char(c);
  std::fclose(text);
  int count = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring wide(size_t(count > 0 ? count : 0), L' ');
  if (count > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), wide.data(), count);
  std::fflush(stdout);
  DWORD written = 0;
  WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), wide.data(), DWORD(wide.size()), &written, nullptr);
}

host::PortPlan port_plan;

// After "ILLEGAL OR UNINSTALLED COM LINE": what is wrong with the chosen port.
void say_why_no_line(bool problems_said) {
  std::string why = host::why_no_line(program_status().com_port, port_plan, "COM3", problems_said);
  if (!why.empty()) host::say(why);
}

// The program's host: the end of the process puts the console back and
// says again what the status line said.
class ProgramHost : public win::WindowsHost {
 public:
  [[noreturn]] void exit(int status) override {
    restore_everything();
    if (console) {
      // The console shows again what it showed before the program; what
      // the program showed last (the usage text, a line error, the end of
      // the session) follows it, as it stayed on the PC's screen.
      write_last_screen();
      // When the chosen port has no line, why; otherwise what the status
      // line said.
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
    if (host::LineTrace::loss().lines > 0)
      host::say(std::string("trace file ") + std::getenv("TARVIK_TRACE") + " is incomplete: " +
                std::to_string(host::LineTrace::loss().lines) + " lines could not be written");
    std::fflush(stdout);
    std::fflush(stderr);
    WindowsHost::exit(status);
  }
};
ProgramHost program_host;

// Ctrl-Break and Ctrl-C (when the console hands it over as a signal) are the
// PC's break; closing the window, logging off and shutting down end the
// program at its next platform call, which puts the console back.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // A program that reads no keys (its input is not the console) has no
      // hot key to leave by: the break ends it, as SIGINT does on Linux.
      if (keys_read) {
        pc::machine_raise_break();
      } else {
        pc::machine_request_exit();
      }
      host_clock->wake_up();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      pc::machine_request_exit();
      host_clock->wake_up();
      Sleep(5000);  // Windows ends the process when this returns
      return TRUE;
    default:
      return FALSE;
  }
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
  if (console) console->restore();
  console_found.restore();
  return EXCEPTION_CONTINUE_SEARCH;
}

// The line as the UART sees it: with TARVIK_TRACE set, behind a trace of
// every byte that crosses it (all ports into the one file).
std::FILE* trace_file = nullptr;
uint64_t trace_start_ns = 0;

void attach_capture_stamp(host::CaptureStamp::MonotonicNs now) {
  std::string problem;
  if (host::CaptureStamp* stamp =
          host::CaptureStamp::from_setting(host_env("TARVIK_CAPTURE_TIME"), now, trace_start_ns, &problem))
    pc::machine_set_line_stamp(stamp);
  if (!problem.empty()) say_note(1, problem);
}

// TARVIK_TRACE's file may be written over only when it is new, empty or a
// trace already, and a disk file: a slip of the hand must not empty the
// board's FLASH, or open a device or a pipe.
bool trace_file_usable(const char* path, std::string* reason) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;  // a new file
    *reason = error == ERROR_ACCESS_DENIED ? "not a regular file or not permitted" : "cannot be opened";
    return false;
  }
  bool usable = GetFileType(file) == FILE_TYPE_DISK;
  if (!usable) *reason = "not a regular file";
  BY_HANDLE_FILE_INFORMATION info;
  if (usable && GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    usable = false;
    *reason = "not a regular file";
  }
  char first[64];
  DWORD got = 0;
  if (usable && ReadFile(file, first, sizeof first, &got, nullptr) && got > 0 && !host::looks_like_trace(first, got)) {
    usable = false;
    *reason = "exists and is not a trace: left alone (name a new file)";
  }
  CloseHandle(file);
  return usable;
}

pc::SerialBackend* traced(pc::SerialBackend* line, int com) {
  const char* path = std::getenv("TARVIK_TRACE");
  if (path == nullptr || *path == '\0') return line;
  if (!trace_problem.empty()) return line;  // refused once for every port
  if (trace_file == nullptr) {
    std::string reason;
    if (!trace_file_usable(path, &reason)) {
      trace_problem = std::string("trace ") + path + ": " + reason;
      return line;
    }
    trace_file = std::fopen(path, "w");
    if (trace_file == nullptr) {
      trace_problem = std::string("trace ") + path + ": " + std::strerror(errno);
      return line;
    }
  }
  return new host::LineTrace(com, line, trace_file, trace_start_ns);
}

void attach_board(int com) {
  board::BoardConfig config;
  config.state_file = sim_state_path(com);
  if (!config.state_file.empty() && !host::make_parent_folders(config.state_file)) config.state_file.clear();
  board::SimBoard* sim = new board::SimBoard(config);
  if (!sim->state_problem().empty())
    host::port_note(com) = "COM" + std::to_string(com) + " board state " + config.state_file + ": " +
                           sim->state_problem() + ", the board starts empty";
  lines[com - 1] = new host::BoardLine(com, pc::make_link(sim, host_clock));
  pc::machine_set_serial(com, host::COM_BASES[com - 1], traced(lines[com - 1], com));
  attach_reset(com, "sim", nullptr);
}

void attach_device(int com, const std::string& given) {
  std::string device = win::com_device_name(given);
  for (int other = 1; other < com; ++other) {
    if (devices[other - 1] && _stricmp(devices[other - 1]->device().c_str(), device.c_str()) == 0) {
      host::port_refused(com, given, "already used by COM" + std::to_string(other));
      return;
    }
  }
  win::ComPort* port = new win::ComPort(com, device);
  std::string reason;
  if (!port->open_device(&reason)) {
    delete port;
    host::port_refused(com, given, reason);
    return;
  }
  port->set_change_handler(line_changed);
  devices[com - 1] = port;
  lines[com - 1] = port;
  pc::machine_set_serial(com, host::COM_BASES[com - 1], traced(port, com));
  attach_reset(com, device, nullptr);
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
  pc::machine_set_serial(com, host::COM_BASES[com - 1], traced(line, com));
  attach_reset(com, text, [line] { return line->modem_lines_problem(); });
}

// --help and --version are answered on standard output before anything
// is opened; every other command line goes to the program.
bool answered(int argc, char** argv) {
  host::HostAnswer answer = host::host_answer(argc, argv);
  if (answer == host::HostAnswer::none) return false;
  std::string text = answer == host::HostAnswer::help
                         ? host::help_text("COM3", "tarvik.txt beside tarvik.exe")
                         : host::version_text();
  std::fputs(text.c_str(), stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (answered(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  pc::MachineConfig config;
  config.ticks_since_midnight = true;
  pc::machine_reset(config);
  host_clock = new win::WinClock();
  trace_start_ns = host::monotonic_ns();
  // After the reset, which forgets any break or exit request.
  SetConsoleCtrlHandler(on_console_event, TRUE);
  SetUnhandledExceptionFilter(on_crash);
  pc::machine_set_host(&program_host);
  host_clock->set_after_wait(after_wait);
  pc::machine_set_clock(host_clock);
  cadence = new pc::run::Cadence(host_clock);
  pc::machine_set_run_policy(cadence);

  port_plan = host::plan_ports(host_env);
  board_by_default = port_plan.board_by_default;
  for (int com = 1; com <= 4; ++com) {
    const host::PortChoice& choice = port_plan.ports[com - 1];
    if (choice.kind == host::PortChoice::board) attach_board(com);
    if (choice.kind == host::PortChoice::device) attach_device(com, choice.path);
    if (choice.kind == host::PortChoice::network) attach_network(com, choice.path);
  }
  attach_capture_stamp(host::monotonic_ns);

  HANDLE input = GetStdHandle(STD_INPUT_HANDLE), output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  bool console_in = GetConsoleMode(input, &mode) != 0;
  bool console_out = GetConsoleMode(output, &mode) != 0;
  console_found.save(input, output);
  if (console_out) {
    console = new win::ConsoleDisplay(output);
    pc::ScreenView screen = pc::machine_screen();
    if (console->start(screen.rows, screen.columns)) {
      console->set_status_source(status_text);
      pc::machine_set_display(console);
    } else {
      delete console;
      console = nullptr;
    }
  }
  if (!console) {
    plain_log = new host::PlainLog(stdout, pc::machine_screen);
    pc::machine_set_display(plain_log);
    host::say_port_problems();
    if (!trace_problem.empty()) host::say(trace_problem);
  }
  for (host::NetSerial* line : net_lines) {
    if (!line) continue;
    if (!console && !line->connected()) net_changed(*line, false, line->reason());
    line->set_change_handler(net_changed);
  }
  if (console_in) {
    // Keys as key events: no line editing or echo, Ctrl-C as a key, no
    // mouse selection that would stop the program's output.
    SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    keys = new win::ConsoleKeys(input);
    pc::machine_set_keys(keys);
    keys_read = true;
  }

  std::atexit(restore_everything);
  program_running = true;

  std::string self = own_path(argc > 0 ? argv[0] : nullptr);
  std::vector<char*> args(argv, argv + argc);
  if (args.empty()) args.push_back(nullptr);
  args[0] = const_cast<char*>(self.c_str());
  args.push_back(nullptr);
  program_entry(argc > 0 ? argc : 1, args.data());
}
