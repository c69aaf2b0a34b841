/*
 * Keeps one problem and one note for each of COM1 to COM4, shared by the functions here and open
 * to callers by reference; com must be 1 to 4, as it indexes the tables unchecked.
 */
#include "platform/host/port_problems.h"

#include <cstdio>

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
    // An empty reason means no problem, whatever the device says; a note prints independently of
    // it.
    if (!problems[com - 1].reason.empty()) std::fprintf(stderr, "tarvik: %s\n", port_problem_text(com).c_str());
    if (!notes[com - 1].empty()) std::fprintf(stderr, "tarvik: %s\n", notes[com - 1].c_str());
  }
}

void port_refused(int com, const std::string& device, const std::string& reason) {
  problems[com - 1] = {device, reason};
  pc::machine_set_serial(com, 0, nullptr);
}

}  // namespace host
