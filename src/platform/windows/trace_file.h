// The file TARVIK_TRACE names, opened so that a slip of the hand can do no
// harm: only a disk file (no device, no pipe, no folder, not through a
// reparse point), and an existing file only when it is empty or a trace
// already: TARVIK_TRACE=FLASH refuses to empty the board's FLASH file.
#ifndef TARVIK_PLATFORM_WINDOWS_TRACE_FILE_H
#define TARVIK_PLATFORM_WINDOWS_TRACE_FILE_H

#include <cstdio>
#include <string>

namespace win {

// The trace file emptied for a new trace, or null with the reason.
std::FILE* open_trace_file(const std::string& path, std::string* reason);

}  // namespace win

#endif
