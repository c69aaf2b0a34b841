// The file TARVIK_TRACE names, opened so that a mistyped name can do no
// harm: never blocking (a FIFO with no reader), never through a symbolic
// link as its last part, only a regular file, and an existing file only
// when it is empty or a trace already (its first line is a trace line):
// TARVIK_TRACE=FLASH refuses to empty the board's FLASH file.
#ifndef TARVIK_PLATFORM_POSIX_TRACE_FILE_H
#define TARVIK_PLATFORM_POSIX_TRACE_FILE_H

#include <cstdio>
#include <string>

namespace posix {

// The trace file emptied for a new trace, or null with the reason.
std::FILE* open_trace_file(const std::string& path, std::string* reason);

}  // namespace posix

#endif
