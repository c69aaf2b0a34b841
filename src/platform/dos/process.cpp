// The process: the C++ entry with the command line from the PSP, the
// environment, and the end with a status.
#include <stdint.h>

#include "platform/dos/real_mode.h"
#include "platform/platform.h"
#include "startup/startup.h"

extern "C" {
uint16_t psp_segment;
[[noreturn]] void dos_start();
}

namespace {

constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t PSP_TAIL_LENGTH = 0x80;
constexpr uint16_t PSP_TAIL = 0x81;
constexpr uint16_t TAIL_SIZE = 127;
constexpr uint16_t ENVIRONMENT_LIMIT = 0x8000;  // DOS keeps an environment below 32 KB
// The argument vector: the program's path and the words of a 126-character
// command tail.
constexpr uint8_t MAX_ARGUMENTS = 64;

char own_path[PLATFORM_PATH_SIZE];
char tail[TAIL_SIZE + 1];
char* arguments[MAX_ARGUMENTS + 1];
char environment_value[PLATFORM_PATH_SIZE];

uint16_t environment_segment() { return dos::far_read16(dos::psp_segment, PSP_ENVIRONMENT); }

// The offset just past the environment's strings (past its empty string),
// or ENVIRONMENT_LIMIT when it does not end.
uint16_t environment_end(uint16_t segment) {
  uint16_t offset = 0;
  while (offset < ENVIRONMENT_LIMIT) {
    if (dos::far_read8(segment, offset) == 0) return uint16_t(offset + 1);
    while (offset < ENVIRONMENT_LIMIT && dos::far_read8(segment, offset) != 0) offset++;
    offset++;
  }
  return ENVIRONMENT_LIMIT;
}

// DOS 3.0 and later put the program's full path after the environment,
// behind a count word of 1. Without it the program is named as it would
// be in the current directory.
void read_own_path() {
  const char fallback[] = "TARVIK.EXE";
  uint16_t segment = environment_segment();
  uint16_t offset = segment != 0 ? environment_end(segment) : ENVIRONMENT_LIMIT;
  uint16_t length = 0;
  if (offset < ENVIRONMENT_LIMIT && dos::far_read16(segment, offset) >= 1) {
    offset = uint16_t(offset + 2);
    while (length + 1 < PLATFORM_PATH_SIZE && offset < ENVIRONMENT_LIMIT) {
      char c = char(dos::far_read8(segment, offset++));
      if (c == 0) break;
      own_path[length++] = c;
    }
  }
  if (length == 0) {
    for (; fallback[length] != 0; length++) own_path[length] = fallback[length];
  }
  own_path[length] = 0;
}

// The command tail as DOS keeps it (a length byte, the text, a CR), cut
// into words at blanks and tabs: the program joins them again with blanks
// and reads its own quotes.
int split_tail() {
  uint8_t length = dos::far_read8(dos::psp_segment, PSP_TAIL_LENGTH);
  if (length > TAIL_SIZE) length = TAIL_SIZE;
  for (uint8_t i = 0; i < length; i++) tail[i] = char(dos::far_read8(dos::psp_segment, uint16_t(PSP_TAIL + i)));
  tail[length] = 0;
  int count = 1;
  arguments[0] = own_path;
  char* cursor = tail;
  while (*cursor != 0 && count < MAX_ARGUMENTS) {
    while (*cursor == ' ' || *cursor == '\t' || *cursor == '\r') *cursor++ = 0;
    if (*cursor == 0) break;
    arguments[count++] = cursor;
    while (*cursor != 0 && *cursor != ' ' && *cursor != '\t' && *cursor != '\r') cursor++;
  }
  arguments[count] = 0;
  return count;
}

}  // namespace

void dos_start() {
  dos::critical_error_install();
  read_own_path();
  int count = split_tail();
  program_entry(count, arguments);
}

// The value is copied into the program's segment; the next call reuses
// the copy. A value longer than a path is cut.
const char* dos_getenv(const char* name) {
  if (name == 0) return 0;
  uint16_t segment = environment_segment();
  if (segment == 0) return 0;
  uint16_t offset = 0;
  while (offset < ENVIRONMENT_LIMIT && dos::far_read8(segment, offset) != 0) {
    uint16_t at = offset;
    const char* wanted = name;
    while (*wanted != 0 && at < ENVIRONMENT_LIMIT && char(dos::far_read8(segment, at)) == *wanted) {
      at++;
      wanted++;
    }
    if (*wanted == 0 && at < ENVIRONMENT_LIMIT && dos::far_read8(segment, at) == '=') {
      at++;
      uint16_t length = 0;
      while (length + 1 < PLATFORM_PATH_SIZE && at < ENVIRONMENT_LIMIT) {
        char c = char(dos::far_read8(segment, at++));
        if (c == 0) break;
        environment_value[length++] = c;
      }
      environment_value[length] = 0;
      return environment_value;
    }
    while (offset < ENVIRONMENT_LIMIT && dos::far_read8(segment, offset) != 0) offset++;
    offset++;
  }
  return 0;
}

// Function 4Ch with the status in AL (what IF ERRORLEVEL sees). The files
// are flushed and closed, and a vector the program still holds is put back.
void dos_exit(int status) {
  dos::files_close_all();
  dos::vectors_put_back();
  dos::Registers r;
  r.ax = uint16_t(0x4C00 | (status & 0xFF));
  dos::dos_call(r);
  for (;;) {
  }
}
