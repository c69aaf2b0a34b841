/*
 * Keeps one problem and one note for each of the four ports, in arrays indexed by com - 1:
 * port_refused records why a port has no line, and the text functions read it back.
 */
#include "platform/common/port_problems.h"

#include <cstdio>

#include "platform/common/shown_text.h"
#include "platform/model/machine.h"

namespace host {

namespace {
PortProblem problems[4];
std::string notes[4];
}  // namespace

PortProblem& port_problem(int com) { return problems[com - 1]; }
std::string& port_note(int com) { return notes[com - 1]; }

std::string port_problem_text(int com) {
  const PortProblem& problem = problems[com - 1];
  return "COM" + std::to_string(com) + " " + problem.device + ": " + problem.reason;
}

void say_port_problems() {
  for (int com = 1; com <= 4; ++com) {
    if (!problems[com - 1].reason.empty()) say(port_problem_text(com));
    if (!notes[com - 1].empty()) say(notes[com - 1]);
  }
}

std::string why_no_line(int com, const PortPlan& plan, const char* device, bool already_said) {
  if (com < 1 || com > 4) return "";
  std::string port = "COM" + std::to_string(com);
  // No device makes COM3 or COM4 work: naming one is no advice to give.
  if (com > 2) return port + " cannot be used: only COM1 and COM2 have a receive interrupt";
  // A port with a recorded problem stops here even when that was already said, so a refused port
  // does not go on to the hint about an unset variable.
  if (!problems[com - 1].reason.empty()) return already_said ? "" : port_problem_text(com);
  if (plan.ports[com - 1].kind == PortChoice::none)
    return port + ": TARVIK_" + port + " is not set (it names the port's device: TARVIK_" + port + "=" +
           device + ")";
  return "";
}

void port_refused(int com, const std::string& device, const std::string& reason) {
  // The reason must not be empty, since an empty one reads as no problem.
  problems[com - 1] = {device, reason};
  pc::machine_set_serial(com, 0, nullptr);
}

}  // namespace host
