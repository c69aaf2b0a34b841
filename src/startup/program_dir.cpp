// The directory of the program, where BOOT and FLASH lie.
#include <stdint.h>
#include <string.h>

#include "startup/startup.h"

// "\" and ":" end a directory on DOS; "/" ends one on the hosts beside it.
static uint8_t ends_directory(char c) { return c == '\\' || c == ':' || c == '/'; }

void program_dir_from(const char* path, uint16_t length) {
  if (length >= PLATFORM_PATH_SIZE) length = PLATFORM_PATH_SIZE - 1;
  uint16_t cut = length;
  while (cut > 0 && !ends_directory(path[cut - 1])) cut--;
  memcpy(program_dir, path, cut);
  program_dir[cut] = '\0';
}

void program_dir_load_defaults() { memset(program_dir, 0, sizeof program_dir); }
