// What the host shows of the program on its status line: the program's
// port and what is running. The host reads it here and nowhere else.
#ifndef TARVIK_STARTUP_STATUS_H
#define TARVIK_STARTUP_STATUS_H

#include <stdint.h>

#include "platform/platform.h"
#include "shared/shared.h"

struct ProgramStatus {
  uint8_t com_port;   // 1 to 4
  uint8_t capturing;  // a capture file is open
  uint8_t sending;    // a file is being sent
  uint8_t scripting;  // a script runs
  uint8_t holding;    // the display is held (XOFF typed or sent from a file)
  DosFile* capture;   // the open capture file, or 0
  uint8_t booting;    // the boot and the load of the utilities are under way
  uint8_t line_set_up;       // start-up has opened the line and gone on
  const char* boot_problem;  // why the boot stopped, or 0
  uint8_t run_status;        // the exit status the run would end with now (shared.h)
  uint8_t run_hopeless;      // nothing more can come of the run
};

ProgramStatus program_status();

#endif
