#include "platform/common/program_host.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/common/board_line.h"
#include "platform/common/board_reset.h"
#include "platform/common/capture_stamp.h"
#include "platform/common/line_trace.h"
#include "platform/common/plain_log.h"
#include "platform/common/port_problems.h"
#include "platform/common/program_flags.h"
#include "platform/common/run_outcome.h"
#include "platform/common/shown_text.h"
#include "platform/common/status_line.h"
#include "platform/model/machine.h"
#include "sim_board.h"
#include "startup/startup.h"
#include "startup/status.h"

namespace host {

namespace {

// Standard output could not be written whole.
constexpr int EXIT_OUTPUT = 1;

HostServices services;
PortPlan port_plan;
DeviceLine* devices[4] = {};
NetSerial* net_lines[4] = {};
pc::SerialBackend* lines[4] = {};
bool full_screen = false;
bool running = false;
PlainLog* plain_log = nullptr;
// What the reset command is doing, on the status line while the boot
// waits for it (nothing else is drawn meanwhile).
std::string reset_busy;
std::unique_ptr<BoardReset> resets[4];  // the ports' resets, for the program's whole run
// The line as the UART sees it: with TARVIK_TRACE set, behind a trace of
// every byte that crosses it (all ports into the one file).
std::FILE* trace_file = nullptr;
uint64_t trace_start_ns = 0;

const char* env(const char* name) {
  const char* value = services.env ? services.env(name) : nullptr;
  return value ? value : "";
}

// A trace that could not be written whole (a full disk).
std::string trace_loss_text() {
  const LineTrace::Loss& loss = LineTrace::loss();
  return std::string("trace file ") + env("TARVIK_TRACE") + " is incomplete: " + std::to_string(loss.lines) +
         " lines could not be written (" + std::strerror(loss.error) + ")";
}

// A problem of a port's reset or of a setting: on the status line, and on
// standard error at once once the program runs without a full screen
// (before that, with the other port notes).
void say_note(int com, const std::string& text) {
  std::string& note = port_note(com);
  note = note.empty() ? text : note + "; " + text;
  if (full_screen) {
    if (services.wake_up) services.wake_up();
  } else if (running) {
    say(text);  // a reset command's words are outside text too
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
  if (full_screen && services.show_screen) services.show_screen();
}

// The reset the environment sets for the port, played by its UART.
void attach_reset(int com, const std::string& device, BoardReset::LinesProblem lines_problem) {
  resets[com - 1].reset(
      BoardReset::from_environment(com, device, services.env, lines_problem, say_note, show_reset_busy));
  if (resets[com - 1]) pc::machine_set_reset(com, resets[com - 1]->plan());
}

// TARVIK_CAPTURE_TIME: the time in front of each captured line; a setting
// that names no stamp is said with the port notes.
void attach_capture_stamp() {
  std::string problem;
  if (CaptureStamp* stamp =
          CaptureStamp::from_setting(services.env("TARVIK_CAPTURE_TIME"), monotonic_ns, trace_start_ns, &problem))
    pc::machine_set_line_stamp(stamp);
  if (!problem.empty()) say_note(1, problem);
}

pc::SerialBackend* traced(int com, pc::SerialBackend* line) {
  const char* path = env("TARVIK_TRACE");
  if (*path == '\0') return line;
  static bool refused = false;  // said once, not for every port
  if (refused) return line;
  if (trace_file == nullptr) {
    std::string reason;
    trace_file = services.open_trace(path, &reason);
    if (trace_file == nullptr) {
      port_note(com) = std::string("trace ") + path + ": " + reason;
      refused = true;
      return line;
    }
  }
  return new LineTrace(com, line, trace_file, trace_start_ns);
}

void attach_line(int com, pc::SerialBackend* line) {
  lines[com - 1] = line;
  pc::machine_set_serial(com, COM_BASES[com - 1], traced(com, line));
}

void attach_board(int com) {
  board::BoardConfig config;
  config.state_file = services.board_state_path(com, services.env);
  if (!config.state_file.empty() && !make_parent_folders(config.state_file)) config.state_file.clear();
  board::SimBoard* sim = new board::SimBoard(config);
  if (!sim->state_problem().empty())
    port_note(com) = "COM" + std::to_string(com) + " board state " + config.state_file + ": " +
                     sim->state_problem() + ", the board starts empty";
  attach_line(com, new BoardLine(com, pc::make_link(sim, services.clock)));
  attach_reset(com, "sim", nullptr);
}

// Without a full screen the user learns of a lost device on standard
// error; with one, the status line says it.
void device_changed(DeviceLine& line, bool lost) {
  if (lost) lost_during_boot(line.com());
  if (full_screen) {
    if (services.wake_up) services.wake_up();  // the next wait returns at once and shows the status
    return;
  }
  std::string what = !lost ? "device back"
                     : line.in_use_by().empty()
                         ? "device lost, waiting for it to come back"
                         : "now in use by " + line.in_use_by() + ", waiting for it to be free";
  say("COM" + std::to_string(line.com()) + " " + line.shown_name() + ": " + what);
}

void attach_device(int com, const std::string& given) {
  for (int other = 1; other < com; ++other) {
    if (devices[other - 1] && devices[other - 1]->same_device(given)) {
      port_refused(com, given, "already used by COM" + std::to_string(other));
      return;
    }
  }
  std::string reason;
  DeviceLine* device = services.open_device(com, given, &reason);
  if (device == nullptr) {
    port_refused(com, given, reason);
    return;
  }
  device->set_change_handler(device_changed);
  devices[com - 1] = device;
  attach_line(com, device);
  attach_reset(com, device->device_name(), [device] { return device->modem_lines_problem(); });
}

// A network port's connection, made or failed: as for a device, on the
// status line or on standard error.
void net_changed(NetSerial& line, bool up, const std::string& reason) {
  if (!up) lost_during_boot(line.com());
  if (full_screen) {
    if (services.wake_up) services.wake_up();
    return;
  }
  std::fprintf(stderr, "%s\n", shown_text(net_change_text(line, up, reason)).c_str());
}

// The program opens a network port that was never connected: the boot
// waits for it, and says so where no status line does.
void first_connection_wait(NetSerial& line) {
  if (!full_screen)
    say("COM" + std::to_string(line.com()) + " " + line.address().text +
        ": waiting for the first connection before the boot");
  FirstConnectionWait how;
  how.clock = services.clock;
  how.show = services.show_screen;
  services.first_wait_input(&how);
  wait_for_first_connection(line, how);
}

void attach_network(int com, const std::string& text) {
  std::string reason;
  NetSerial* line = open_net_line(com, text, &reason);
  if (line == nullptr) {
    port_refused(com, text, reason);
    return;
  }
  net_lines[com - 1] = line;
  attach_line(com, line);
  attach_reset(com, text, [line] { return line->modem_lines_problem(); });
}

// After "ILLEGAL OR UNINSTALLED COM LINE": what is wrong with the chosen port.
void say_why_no_line(bool problems_said) {
  std::string why = why_no_line(program_status().com_port, port_plan, services.example_device, problems_said);
  if (!why.empty()) say(why);
}

}  // namespace

void program_host_start(const HostServices& given, uint64_t start_ns) {
  services = given;
  trace_start_ns = start_ns;
  port_plan = plan_ports(services.env);
  for (int com = 1; com <= 4; ++com) {
    const PortChoice& choice = port_plan.ports[com - 1];
    if (choice.kind == PortChoice::board) attach_board(com);
    if (choice.kind == PortChoice::device) attach_device(com, choice.path);
    if (choice.kind == PortChoice::network) attach_network(com, choice.path);
  }
  attach_capture_stamp();
}

static void present_plain_log() { plain_log->present(pc::machine_screen()); }

void program_host_displayed(bool full) {
  full_screen = full;
  if (!full_screen) {
    plain_log = new PlainLog(stdout, pc::machine_screen);
    pc::machine_set_display(plain_log);
    set_before_saying(present_plain_log);
    say_port_problems();
  }
  for (NetSerial* line : net_lines) {
    if (!line) continue;
    if (!full_screen && !line->connected()) net_changed(*line, false, line->reason());
    line->set_change_handler(net_changed);
    if (services.first_wait_input) line->set_first_wait(first_connection_wait);
  }
}

void program_host_running() { running = true; }

std::string program_status_text(int width) {
  ProgramStatus program = program_status();
  int com = program.com_port >= 1 && program.com_port <= 4 ? program.com_port : 1;
  StatusParts parts;
  parts.port = "COM" + std::to_string(com);
  if (DeviceLine* device = devices[com - 1]) {
    if (!device->lost())
      parts.state = std::to_string(device->line_bits()) + " 8N1";
    else if (!device->in_use_by().empty())
      parts.state = "NOW IN USE by " + device->in_use_by() + " - waiting for it to be free";
    else
      parts.state = "LOST - waiting for it to come back";
    parts.device = device->shown_name();
  } else if (NetSerial* line = net_lines[com - 1]) {
    parts.state = line->state_text();
    parts.device = line->address().text;
  } else if (lines[com - 1]) {
    parts.port.clear();
    parts.state = lines[com - 1]->describe();
  } else if (!port_problem(com).reason.empty()) {
    parts.state = port_problem(com).reason;
    parts.device = port_problem(com).device;
  } else {
    parts.state = "no device (set TARVIK_COM" + std::to_string(com) + ")";
  }
  add_program_flags(program, com, &parts);
  for (int i = 1; i <= 4; ++i)
    if (i != com && !port_problem(i).reason.empty()) parts.notes.push_back(port_problem_text(i));
  for (int i = 1; i <= 4; ++i)
    if (!port_note(i).empty()) parts.notes.push_back(port_note(i));
  add_boot_problem(program, &parts);
  if (LineTrace::loss().lines > 0) parts.notes.push_back(trace_loss_text());
  if (!reset_busy.empty()) parts.notes.insert(parts.notes.begin(), reset_busy);
  if (port_plan.board_by_default) parts.hints.push_back(services.board_hint);
  return status_line(parts, width > 0 ? static_cast<size_t>(width) : 0);
}

DeviceLine* program_device(int com) { return com >= 1 && com <= 4 ? devices[com - 1] : nullptr; }
NetSerial* program_net_line(int com) { return com >= 1 && com <= 4 ? net_lines[com - 1] : nullptr; }

// Whether the program's port is a network line that has never connected.
static bool line_never_up() {
  int com = program_status().com_port;
  if (com < 1 || com > 4 || net_lines[com - 1] == nullptr) return false;
  return !net_lines[com - 1]->ever_connected();
}

int program_last_words(int status) {
  if (full_screen) {
    // The status line is gone with the screen: say it again, or, when the
    // chosen port has no line, why.
    if (status == EXIT_LINE) {
      say_why_no_line(false);
    } else {
      say_port_problems();
    }
    for (NetSerial* line : net_lines)
      if (line && line->unconnected_at_end()) say(line->describe());
  } else if (status == EXIT_LINE) {
    say_why_no_line(true);  // the ports' problems were said at the start
  }
  // A capture file that could not be written whole (a full disk) is said
  // at the end, with or without a full screen; the status line said it
  // while capture was on.
  const char* path;
  uint32_t lost;
  for (size_t i = 0; pc::machine_file_loss(i, &path, &lost); ++i)
    say(std::string("capture file ") + path + " is incomplete: " + std::to_string(lost) +
        " bytes could not be written");
  if (LineTrace::loss().lines > 0) say(trace_loss_text());
  say_boot_problem();
  say_end_during_boot();
  // The end of a session takes the run's own verdict.
  status = run_exit_status(status, line_never_up());
  // Plain output cut short (a full disk) is not a session that went well.
  if (plain_log && plain_log->write_error() != 0) {
    say(std::string("standard output is incomplete: ") + std::strerror(plain_log->write_error()));
    if (status == 0) status = EXIT_OUTPUT;
  }
  std::fflush(stderr);
  return status;
}

void program_host_enter(int argc, char** argv, const std::string& self) {
  static std::string own;
  own = self;
  std::vector<char*> args(argv, argv + argc);
  if (args.empty()) args.push_back(nullptr);
  args[0] = own.data();
  args.push_back(nullptr);
  program_entry(argc > 0 ? argc : 1, args.data());
}

}  // namespace host
