// DOS names on the host: case-insensitive resolution and attribute words.
#ifndef TARVIK_PLATFORM_MODEL_DOS_NAMES_H
#define TARVIK_PLATFORM_MODEL_DOS_NAMES_H

#include <stdint.h>

#include <string>

#include "platform/model/backends.h"

namespace pc::model {

// The host path for a DOS name. An existing name is used as given;
// otherwise each component is matched ignoring case. With creating set, a
// last component that matches nothing is kept as given (a new file).
std::string resolve_dos_name(const char* name, bool creating);

// Function 4300h: 1 and the attribute word when the name exists, else 0.
uint8_t dos_attributes(const char* name, uint16_t* attributes);

// What a resolved host path names (PATH_NONE without a host).
HostBackend::PathKind dos_path_kind(const std::string& path);

}  // namespace pc::model

#endif
