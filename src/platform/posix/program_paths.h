// The POSIX host's paths: the program's own, and the folder where the
// program keeps its state (the built-in board's memory).
#ifndef TARVIK_PLATFORM_POSIX_PROGRAM_PATHS_H
#define TARVIK_PLATFORM_POSIX_PROGRAM_PATHS_H

#include <string>

#include "platform/common/host_config.h"

namespace posix {

// $XDG_STATE_HOME/tarvik (when it is absolute), else ~/.local/state/tarvik;
// "" when there is no home.
std::string state_folder(host::EnvLookup env);
// Where the board of COMn keeps its memory, in that folder.
std::string sim_state_path(int com, host::EnvLookup env);

// The path the program counts as its own; BOOT and FLASH are opened in its
// folder. Started by a name that holds a "/" (./tarvik, a link or a copy in
// a board's folder), that name made absolute, links not followed, so a link
// in each board's folder finds that board's files. Started by a bare name
// found on PATH, or by a name that is not this program, the real file exe.
std::string program_path(const char* started_as, const std::string& exe);

}  // namespace posix

#endif
