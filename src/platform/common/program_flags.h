// What the status line says of the running program, the same on every
// host: a blocked line, a hold, a capture (and its losses), a send, a
// script, and whether the hot keys work.
#ifndef TARVIK_PLATFORM_COMMON_PROGRAM_FLAGS_H
#define TARVIK_PLATFORM_COMMON_PROGRAM_FLAGS_H

#include "platform/common/status_line.h"
#include "startup/status.h"

namespace host {

void add_program_flags(const ProgramStatus& program, int com, StatusParts* parts);
// Why the boot stopped, as a note after the ports' own problems.
void add_boot_problem(const ProgramStatus& program, StatusParts* parts);

}  // namespace host

#endif
