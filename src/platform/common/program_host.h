// The program's host as every host runs it: the ports planned from the
// environment and attached (the built-in board, a serial device, a network
// port), each behind the line trace when TARVIK_TRACE asks for one, with
// its reset; the status line's text; the port problems and notes said on
// standard error; and the last words at the exit (a capture or a trace
// that could not be written whole, plain output cut short, the board
// notes). Each host's main hands it what really differs: its clock, its
// serial devices, its trace file, where its board keeps its memory, and how
// to show a change at once.
#ifndef TARVIK_PLATFORM_COMMON_PROGRAM_HOST_H
#define TARVIK_PLATFORM_COMMON_PROGRAM_HOST_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/common/device_line.h"
#include "platform/common/first_connection.h"
#include "platform/common/host_config.h"
#include "platform/common/monotonic_time.h"
#include "platform/common/net_serial.h"
#include "platform/model/backends.h"

namespace host {

struct HostServices {
  pc::ClockBackend* clock = nullptr;
  EnvLookup env = nullptr;
  // A device as this host's users name it, for the hints ("/dev/ttyUSB0").
  const char* example_device = "";
  // What the status line hints while COM1 is the built-in board by default.
  const char* board_hint = "";
  // Opens the serial device a user named for COMn; null with the reason.
  DeviceLine* (*open_device)(int com, const std::string& given, std::string* reason) = nullptr;
  // Opens TARVIK_TRACE's file for writing when it may be written over;
  // null with the reason.
  std::FILE* (*open_trace)(const std::string& path, std::string* reason) = nullptr;
  // Where the board of COMn keeps its memory; "" for memory only.
  std::string (*board_state_path)(int com, EnvLookup env) = nullptr;
  // Ends the current or the next wait at once, so that the full screen
  // shows a change.
  void (*wake_up)() = nullptr;
  // Shows the screen now (the full screen only).
  void (*show_screen)() = nullptr;
  // A network port not yet connected when the program opens it is waited
  // for (common/first_connection.h) with the clock and the screen above:
  // this fills in how the host reads the keys typed meanwhile and learns
  // that it is asked to end (none: the line connects on its own time).
  void (*first_wait_input)(FirstConnectionWait* how) = nullptr;
};

// Plans the ports and attaches each, with TARVIK_CAPTURE_TIME's stamps;
// trace_start_ns is the time the trace and the stamps count from.
void program_host_start(const HostServices& services, uint64_t trace_start_ns);

// The display is chosen: the full screen (the status line says what is
// wrong) or plain output, which this makes (problems on standard error).
void program_host_displayed(bool full_screen);
// The program is running: notes from now on are said as they come.
void program_host_running();

// The status line: the program's port with its speed or what is wrong with
// it, what is running, the device, and what the user must know about the
// other ports.
std::string program_status_text(int width);

// The ports' lines, for the host's own calls on them (null: none).
DeviceLine* program_device(int com);
NetSerial* program_net_line(int com);

// The last words at the exit, after the host has put its terminal back and
// shown the last screen: what the status line said, why the chosen port
// has no line, and what could not be written whole. Returns the status to
// exit with (plain output cut short is not a session that went well).
int program_last_words(int status);

// Hands the program its command line, with self as the program's own path.
[[noreturn]] void program_host_enter(int argc, char** argv, const std::string& self);

}  // namespace host

#endif
