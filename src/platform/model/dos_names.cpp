// DOS file names on the host: a name that does not exist as given is looked
// up component by component without regard to case (an exact match wins),
// and the attribute word of function 4300h comes from what the host says
// the name is.
#include "platform/model/dos_names.h"

#include <string.h>

#include "platform/model/model.h"

namespace pc::model {

namespace {

HostBackend::PathInfo path_info(const char* path) {
  HostBackend* host = machine().host;
  if (host == nullptr || path[0] == 0) return HostBackend::PathInfo{HostBackend::PATH_NONE, false};
  return host->path_info(path);
}

bool exists(const char* path) { return path_info(path).kind != HostBackend::PATH_NONE; }

// A path being built: false once it would not fit.
struct PathText {
  char text[DOS_PATH_SIZE];
  size_t length;
};

bool append(PathText* path, const char* part, size_t length) {
  if (path->length + length >= DOS_PATH_SIZE) return false;
  memcpy(path->text + path->length, part, length);
  path->length += length;
  path->text[path->length] = 0;
  return true;
}

// directory/name, with no second "/" after the root and none before a name
// in the current directory.
bool join(const PathText& directory, const char* name, size_t length, PathText* out) {
  *out = directory;
  if (out->length > 0 && !(out->length == 1 && out->text[0] == '/') && !append(out, "/", 1)) return false;
  return append(out, name, length);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool give(const char* text, char* resolved) {
  size_t length = strlen(text);
  if (length >= DOS_PATH_SIZE) return false;
  memcpy(resolved, text, length + 1);
  return true;
}

}  // namespace

bool resolve_dos_name(const char* name, bool creating, char* resolved) {
  if (name == nullptr) return false;
  if (name[0] == 0 || exists(name)) return give(name, resolved);
  PathText path{{0}, 0};
  const char* part = name;
  if (is_separator(*part)) {  // absolute
    append(&path, "/", 1);
    ++part;
  }
  for (;;) {
    size_t length = 0;
    while (part[length] != 0 && !is_separator(part[length])) ++length;
    bool last = part[length] == 0;
    bool dots = (length == 1 && part[0] == '.') || (length == 2 && part[0] == '.' && part[1] == '.');
    if (length > 0) {
      PathText next;
      if (!join(path, part, length, &next)) return false;
      if (dots || exists(next.text)) {
        path = next;
      } else {
        char match[PLATFORM_PATH_SIZE];
        char wanted[PLATFORM_PATH_SIZE];
        HostBackend* host = machine().host;
        if (length >= sizeof wanted) return false;
        memcpy(wanted, part, length);
        wanted[length] = 0;
        if (host != nullptr && host->find_ignoring_case(path.text, wanted, match, sizeof match)) {
          if (!join(path, match, strlen(match), &path)) return false;
        } else if (last && creating) {
          path = next;  // a new file keeps its own name
        } else {
          return give(name, resolved);  // nothing matches: the host reports the name as given
        }
      }
    }
    if (last) break;
    part += length + 1;
  }
  memcpy(resolved, path.text, path.length + 1);
  return true;
}

uint8_t dos_attributes(const char* name, uint16_t* attributes) {
  char path[DOS_PATH_SIZE];
  if (!resolve_dos_name(name, false, path)) return 0;
  HostBackend::PathInfo info = path_info(path);
  if (info.kind == HostBackend::PATH_NONE) return 0;
  uint16_t word = 0x40;
  if (info.kind == HostBackend::PATH_DIRECTORY) {
    word = 0x10;
  } else if (info.kind == HostBackend::PATH_REGULAR) {
    word = info.writable ? 0x20 : 0x01;
  }
  if (attributes != nullptr) *attributes = word;
  return 1;
}

HostBackend::PathKind dos_path_kind(const char* path) { return path_info(path).kind; }

}  // namespace pc::model

uint8_t file_attributes(const char* name, uint16_t* attributes) {
  pc::model::enter(pc::model::Call::activity);
  return pc::model::dos_attributes(name, attributes);
}
