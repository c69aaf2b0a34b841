// The Windows entry: builds the modelled PC on the Windows console and COM
// ports and hands the program its command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/output.h"
#include "platform/host/board_line.h"
#include "platform/host/host_config.h"
#include "platform/host/plain_log.h"
#include "platform/model/machine.h"
#include "platform/windows/com_port.h"
#include "platform/windows/console_display.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/win_clock.h"
#include "serial/line.h"
#include "sim_board.h"
#include "startup/startup.h"
#include "terminal/script.h"
#include "terminal/terminal.h"

namespace {

win::WinClock* host_clock = nullptr;
win::ConsoleState console_found;
win::ConsoleDisplay* console = nullptr;
win::ConsoleKeys* keys = nullptr;
host::PlainLog* plain_log = nullptr;
win::ComPort* devices[4] = {};
pc::SerialBackend* lines[4] = {};
std::string port_problems[4];  // "COM2 COM7: not found"
bool board_by_default = false;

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

std::string status_text() {
  int com = com_port >= 1 && com_port <= 4 ? com_port : 1;
  std::string text;
  if (lines[com - 1]) {
    text = lines[com - 1]->describe();
  } else if (!port_problems[com - 1].empty()) {
    text = port_problems[com - 1];
  } else {
    text = "COM" + std::to_string(com) + ": no device (set TARVIK_COM" + std::to_string(com) + ")";
  }
  if (capture_file) text += "  CAPTURE";
  if (send_active) text += "  SEND";
  if (script_active) text += "  SCRIPT";
  for (int i = 0; i < 4; ++i)
    if (i != com - 1 && !port_problems[i].empty()) text += "  |  " + port_problems[i];
  if (board_by_default) text += "  |  a real board: set TARVIK_COM1=COM3";
  return text;
}

void line_changed(win::ComPort& line, bool lost) {
  if (console) {
    host_clock->wake_up();  // the next wait returns at once and shows the status
    return;
  }
  std::fprintf(stderr, "tarvik: COM%d %s: %s\n", line.com(), line.device().c_str(),
               lost ? "device lost, waiting for it to come back" : "device back");
}

void after_wait() {
  if (console) console->present_host_changes(pc::machine_screen(), keys && keys->take_resized());
}

void restore_everything() {
  pc::machine_restore_devices();
  console_found.restore();
  std::fflush(stdout);
}

[[noreturn]] void leave(int status) {
  restore_everything();
  if (console) {  // the status line is gone with the screen: say it again
    for (const std::string& problem : port_problems)
      if (!problem.empty()) std::fprintf(stderr, "tarvik: %s\n", problem.c_str());
  }
  std::fflush(stderr);
  ExitProcess(UINT(status));
}

// Ctrl-Break and Ctrl-C (when the console hands it over as a signal) are the
// PC's break; closing the window, logging off and shutting down end the
// program at its next platform call, which puts the console back.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      pc::machine_raise_break();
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

void attach_board(int com) {
  board::BoardConfig config;
  config.state_file = sim_state_path(com);
  if (!config.state_file.empty() && !host::make_parent_folders(config.state_file)) config.state_file.clear();
  board::SimBoard* sim = new board::SimBoard(config);
  lines[com - 1] = new host::BoardLine(com, pc::make_link(sim, host_clock));
  pc::machine_set_serial(com, host::COM_BASES[com - 1], lines[com - 1]);
}

void attach_device(int com, const std::string& given) {
  std::string device = win::com_device_name(given);
  for (int other = 1; other < com; ++other) {
    if (devices[other - 1] && _stricmp(devices[other - 1]->device().c_str(), device.c_str()) == 0) {
      port_problems[com - 1] = "COM" + std::to_string(com) + " " + given + ": already used by COM" +
                               std::to_string(other);
      pc::machine_set_serial(com, 0, nullptr);
      return;
    }
  }
  win::ComPort* port = new win::ComPort(com, device, host_clock);
  std::string reason;
  if (!port->open_device(&reason)) {
    delete port;
    port_problems[com - 1] = "COM" + std::to_string(com) + " " + given + ": " + reason;
    pc::machine_set_serial(com, 0, nullptr);
    return;
  }
  port->set_change_handler(line_changed);
  devices[com - 1] = port;
  lines[com - 1] = port;
  pc::machine_set_serial(com, host::COM_BASES[com - 1], port);
}

}  // namespace

int main(int argc, char** argv) {
  pc::MachineConfig config;
  config.ticks_since_midnight = true;
  pc::machine_reset(config);
  host_clock = new win::WinClock();
  // After the reset, which forgets any break or exit request.
  SetConsoleCtrlHandler(on_console_event, TRUE);
  SetUnhandledExceptionFilter(on_crash);
  pc::machine_use_host_env(true);
  host_clock->set_after_wait(after_wait);
  pc::machine_set_clock(host_clock);

  host::PortPlan plan = host::plan_ports(host_env);
  board_by_default = plan.board_by_default;
  for (int com = 1; com <= 4; ++com) {
    const host::PortChoice& choice = plan.ports[com - 1];
    if (choice.kind == host::PortChoice::board) attach_board(com);
    if (choice.kind == host::PortChoice::device) attach_device(com, choice.path);
  }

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
    for (const std::string& problem : port_problems)
      if (!problem.empty()) std::fprintf(stderr, "tarvik: %s\n", problem.c_str());
  }
  if (console_in) {
    // Keys as key events: no line editing or echo, Ctrl-C as a key, no
    // mouse selection that would stop the program's output.
    SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    keys = new win::ConsoleKeys(input, host_clock);
    pc::machine_set_keys(keys);
  }

  pc::machine_set_exit_hook(leave);
  std::atexit(restore_everything);

  std::string self = own_path(argc > 0 ? argv[0] : nullptr);
  std::vector<char*> args(argv, argv + argc);
  if (args.empty()) args.push_back(nullptr);
  args[0] = const_cast<char*>(self.c_str());
  args.push_back(nullptr);
  program_entry(argc > 0 ? argc : 1, args.data());
}
