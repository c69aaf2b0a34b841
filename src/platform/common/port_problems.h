// Why a port has no line, and what a built-in board could not use, kept for
// the status line and standard error. Shared by the Linux and Windows
// programs, whose start-ups attach their own kinds of line.
#ifndef TARVIK_PLATFORM_COMMON_PORT_PROBLEMS_H
#define TARVIK_PLATFORM_COMMON_PORT_PROBLEMS_H

#include <string>

#include "platform/common/host_config.h"

namespace host {

struct PortProblem {
  std::string device;  // as the user gave it
  std::string reason;  // empty: no problem
};

// COM1 to COM4 (com 1 to 4).
PortProblem& port_problem(int com);
// A note about the port's built-in board (its state file, the trace file).
std::string& port_note(int com);

// "COMn DEVICE: REASON".
std::string port_problem_text(int com);
// Every problem and note, a line each, on standard error.
void say_port_problems();

// Why the chosen port has no line, after the program's own "ILLEGAL OR
// UNINSTALLED COM LINE": its problem (unless already_said), that its
// TARVIK_COMn is not set (device: an example of a device's name), or that
// COM3 and COM4 have no receive interrupt. Empty when there is nothing to add.
std::string why_no_line(int com, const PortPlan& plan, const char* device, bool already_said);

// The port has no line: the reason is kept and the port is left out of the
// BIOS table, so the program's own errors speak if it is chosen.
void port_refused(int com, const std::string& device, const std::string& reason);

}  // namespace host

#endif
