// DOS names on the host: case-insensitive resolution and attribute words.
#ifndef TARVIK_PLATFORM_MODEL_DOS_NAMES_H
#define TARVIK_PLATFORM_MODEL_DOS_NAMES_H

#include <stdint.h>

#include "platform/model/backends.h"
#include "platform/platform.h"

namespace pc::model {

// Room for a resolved name: a path of the program's (PLATFORM_PATH_SIZE)
// with a file name after it.
constexpr size_t DOS_PATH_SIZE = 2 * PLATFORM_PATH_SIZE;

// The host path for a DOS name, into resolved (DOS_PATH_SIZE bytes). An
// existing name is used as given; otherwise each component is matched
// ignoring case. With creating set, a last component that matches nothing
// is kept as given (a new file). False when the path would not fit.
bool resolve_dos_name(const char* name, bool creating, char* resolved);

// Function 4300h: 1 and the attribute word when the name exists, else 0.
uint8_t dos_attributes(const char* name, uint16_t* attributes);

// What a resolved host path names (PATH_NONE without a host).
HostBackend::PathKind dos_path_kind(const char* path);

}  // namespace pc::model

#endif
