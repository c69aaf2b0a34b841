#include "platform/common/run_outcome.h"

#include <cstdio>
#include <string>

#include "platform/common/shown_text.h"
#include "platform/model/machine.h"
#include "startup/status.h"

namespace host {

namespace {
bool boot_problem_said = false;
bool end_asked = false;
}  // namespace

int run_exit_status(int status, bool line_never_up) {
  // A command line that cannot be used, or a line that cannot be opened,
  // ended the start-up before any session.
  if (status != 0 && status != EXIT_BOOT && status != EXIT_WAIT) return status;
  ProgramStatus program = program_status();
  if (!program.line_set_up) return status;
  if (line_never_up) return EXIT_CONFIG;
  return program.run_status != 0 ? program.run_status : status;
}

void say_boot_problem() {
  ProgramStatus program = program_status();
  if (program.boot_problem == nullptr || boot_problem_said) return;
  boot_problem_said = true;
  say("COM" + std::to_string(program.com_port) + ": " + program.boot_problem);
  std::fflush(stderr);
}

void say_end_during_boot() {
  ProgramStatus program = program_status();
  // A boot that stopped has said why; one still under way has not.
  if (!program.booting || program.boot_problem != nullptr) return;
  say("COM" + std::to_string(program.com_port) + ": the run ended while the boot was under way: the board is not booted");
}

bool watch_run(bool plain) {
  if (!plain) return false;
  say_boot_problem();
  ProgramStatus program = program_status();
  if (!end_asked && program.run_hopeless) {
    end_asked = true;
    pc::machine_request_exit();
    return true;
  }
  return false;
}

}  // namespace host
