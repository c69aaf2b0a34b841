// The program's status for the host's status line.
#include "startup/status.h"

#include "console/output.h"
#include "loader/boot.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "startup/startup.h"
#include "terminal/script.h"
#include "terminal/terminal.h"

// The values are a snapshot, but capture is the live file pointer and must not be used after that
// file is closed.
ProgramStatus program_status() {
  ProgramStatus status;
  status.com_port = com_port;
  // Taken from the file, not capture_on, which the dialogs clear while they are open.
  status.capturing = capture_file != 0;
  status.sending = send_active;
  status.scripting = script_active;
  status.holding = receive_held;
  status.capture = capture_file;
  status.booting = boot_running;
  status.line_set_up = line_set_up;
  status.boot_problem = boot_problem();
  status.run_status = run_verdict();
  status.run_hopeless = run_hopeless;
  return status;
}
