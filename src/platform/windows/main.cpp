// The Windows entry: builds the modelled PC on the Windows console and COM
// ports and hands the program its command line.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/first_connection.h"
#include "platform/common/help_text.h"
#include "platform/common/host_config.h"
#include "platform/common/line_trace.h"
#include "platform/common/plain_log.h"
#include "platform/common/program_host.h"
#include "platform/common/run_outcome.h"
#include "platform/common/shown_text.h"
#include "platform/common/system_host.h"
#include "platform/model/machine.h"
#include "platform/run/cadence.h"
#include "platform/windows/com_port.h"
#include "platform/windows/console_display.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/trace_file.h"
#include "platform/windows/win_clock.h"

namespace {

win::WinClock* host_clock = nullptr;
pc::run::Cadence* cadence = nullptr;
win::ConsoleState console_found;
win::ConsoleDisplay* console = nullptr;
win::ConsoleKeys* keys = nullptr;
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
std::string sim_state_path(int com, host::EnvLookup env) {
  const char* local = env("LOCALAPPDATA");
  return host::sim_state_path(com, env, local && *local ? std::string(local) + "/tarvik" : std::string());
}

void wake_up() { host_clock->wake_up(); }

void show_screen() {
  if (console) console->present(pc::machine_screen());
}

// A break or an ending event from the console while the program cannot
// take it yet (a network port awaited before the boot).
volatile LONG end_asked = 0;

bool first_wait_asked_to_end() { return end_asked != 0; }

// The keys typed while the port is awaited; true when one of them leaves.
// The others are dropped: nothing they could go to is there yet.
bool first_wait_keys_leave() {
  uint16_t keystroke = 0;
  uint8_t shift_flags = 0;
  while (keys->poll(&keystroke, &shift_flags))
    if (host::keystroke_leaves(keystroke)) return true;
  return false;
}

// How the wait for a network port's first connection reads the console's
// keys and learns of a break or an ending event.
void first_wait_input(host::FirstConnectionWait* how) {
  if (keys && keys_read) {
    how->keys = keys->wait_handle();
    how->keys_leave = first_wait_keys_leave;
  }
  how->asked_to_end = first_wait_asked_to_end;
}

// The COM port a user named for COMn, opened.
host::DeviceLine* open_device(int com, const std::string& given, std::string* reason) {
  win::ComPort* port = new win::ComPort(com, win::com_device_name(given));
  if (port->open_device(reason)) return port;
  delete port;
  return nullptr;
}

void after_wait() {
  if (host::watch_run(console == nullptr)) host_clock->wake_up();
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

// The program's host: the end of the process puts the console back and
// says again what the status line said.
class ProgramHost : public host::SystemHost {
 public:
  [[noreturn]] void exit(int status) override {
    restore_everything();
    if (console) {
      // The console shows again what it showed before the program; what
      // the program showed last (the usage text, a line error, the end of
      // the session) follows it, as it stayed on the PC's screen.
      write_last_screen();
    }
    status = host::program_last_words(status);
    std::fflush(stdout);
    SystemHost::exit(status);
  }
};
ProgramHost program_host;

// Ctrl-Break and Ctrl-C (when the console hands it over as a signal) are the
// PC's break; closing the window, logging off and shutting down end the
// program at its next platform call, which puts the console back.
BOOL WINAPI on_console_event(DWORD event) {
  InterlockedExchange(&end_asked, 1);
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


}  // namespace

int main(int argc, char** argv) {
  if (host::answered(argc, argv, "COM3", "tarvik.txt beside tarvik.exe")) return std::fflush(stdout) == 0 ? 0 : 1;
  pc::MachineConfig config;
  config.ticks_since_midnight = true;
  pc::machine_reset(config);
  host_clock = new win::WinClock();
  uint64_t start_ns = host::monotonic_ns();
  // After the reset, which forgets any break or exit request.
  SetConsoleCtrlHandler(on_console_event, TRUE);
  SetUnhandledExceptionFilter(on_crash);
  pc::machine_set_host(&program_host);
  host_clock->set_after_wait(after_wait);
  pc::machine_set_clock(host_clock);
  cadence = new pc::run::Cadence(host_clock);
  pc::machine_set_run_policy(cadence);

  host::HostServices services;
  services.clock = host_clock;
  services.env = host_env;
  services.example_device = "COM3";
  services.board_hint = "a real board: set TARVIK_COM1=COM3";
  services.open_device = open_device;
  services.open_trace = win::open_trace_file;
  services.board_state_path = sim_state_path;
  services.wake_up = wake_up;
  services.show_screen = show_screen;
  services.first_wait_input = first_wait_input;
  host::program_host_start(services, start_ns);

  HANDLE input = GetStdHandle(STD_INPUT_HANDLE), output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  bool console_in = GetConsoleMode(input, &mode) != 0;
  bool console_out = GetConsoleMode(output, &mode) != 0;
  console_found.save(input, output);
  if (console_out) {
    console = new win::ConsoleDisplay(output);
    pc::ScreenView screen = pc::machine_screen();
    if (console->start(screen.rows, screen.columns)) {
      console->set_status_source(host::program_status_text);
      pc::machine_set_display(console);
    } else {
      delete console;
      console = nullptr;
    }
  }
  host::program_host_displayed(console != nullptr);
  if (console_in) {
    // Keys as key events: no line editing or echo, Ctrl-C as a key, no
    // mouse selection that would stop the program's output.
    SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    keys = new win::ConsoleKeys(input);
    pc::machine_set_keys(keys);
    keys_read = true;
  }

  std::atexit(restore_everything);
  host::program_host_running();

  host::program_host_enter(argc, argv, own_path(argc > 0 ? argv[0] : nullptr));
}
