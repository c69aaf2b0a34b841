/*
 * Adds to the status parts what the running program is doing, as flags in a fixed order, and why
 * the boot stopped, if it did.
 */
#include "platform/common/program_flags.h"

#include "platform/model/machine.h"

namespace host {

void add_program_flags(const ProgramStatus& program, int com, StatusParts* parts) {
  if (pc::machine_line_blocked(com)) parts->flags.push_back("BLOCKED: the board takes nothing, bytes dropped");
  if (program.holding) parts->flags.push_back("HELD (Ctrl-Q resumes)");
  // Lost bytes take the place of the plain CAPTURE flag, and show even when capturing is false.
  if (uint32_t lost = pc::machine_file_lost(program.capture)) {
    parts->flags.push_back("CAPTURE FAILING: " + std::to_string(lost) + " bytes lost");
  } else if (program.capturing) {
    parts->flags.push_back("CAPTURE");
  }
  if (program.sending) parts->flags.push_back("SEND");
  if (program.scripting) parts->flags.push_back("SCRIPT (F1 leaves)");
  parts->hot_keys = !program.scripting;
}

void add_boot_problem(const ProgramStatus& program, StatusParts* parts) {
  if (program.boot_problem != nullptr) parts->notes.push_back(program.boot_problem);
}

}  // namespace host
