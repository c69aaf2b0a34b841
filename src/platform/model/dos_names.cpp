// DOS file names on the host: a name that does not exist as given is looked
// up component by component without regard to case (an exact match wins),
// and the attribute word of function 4300h comes from what the host says
// the name is.
#include "platform/model/dos_names.h"

#include <string>
#include <vector>

#include "platform/model/model.h"

namespace pc::model {

namespace {

HostBackend::PathInfo path_info(const std::string& path) {
  HostBackend* host = machine().host;
  if (host == nullptr || path.empty()) return HostBackend::PathInfo{HostBackend::PATH_NONE, false};
  return host->path_info(path.c_str());
}

bool exists(const std::string& path) { return path_info(path).kind != HostBackend::PATH_NONE; }

// The entry of directory that matches name ignoring case.
bool find_ignoring_case(const std::string& directory, const std::string& name, std::string* found) {
  HostBackend* host = machine().host;
  char entry[PLATFORM_PATH_SIZE];
  if (host == nullptr || !host->find_ignoring_case(directory.c_str(), name.c_str(), entry, sizeof entry))
    return false;
  *found = entry;
  return true;
}

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

std::string join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory == "/") return "/" + name;
  return directory + "/" + name;
}

}  // namespace

std::string resolve_dos_name(const char* name, bool creating) {
  if (name == nullptr) return std::string();
  std::string given(name);
  if (given.empty() || exists(given)) return given;
  std::vector<std::string> parts = split(given);
  std::string path = parts[0].empty() ? "/" : std::string();
  size_t first = 0;
  if (parts[0].empty()) first = 1;  // absolute
  for (size_t i = first; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part.empty() || part == "." || part == "..") {
      if (!part.empty()) path = path.empty() ? part : join(path, part);
      continue;
    }
    std::string exact = join(path, part);
    if (exists(exact)) {
      path = exact;
      continue;
    }
    std::string match;
    if (find_ignoring_case(path, part, &match)) {
      path = join(path, match);
      continue;
    }
    if (last && creating) return join(path, part);  // a new file keeps its own name
    return given;  // nothing matches: the host reports the name as given
  }
  return path;
}

uint8_t dos_attributes(const char* name, uint16_t* attributes) {
  HostBackend::PathInfo info = path_info(resolve_dos_name(name, false));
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

HostBackend::PathKind dos_path_kind(const std::string& path) { return path_info(path).kind; }

}  // namespace pc::model

uint8_t file_attributes(const char* name, uint16_t* attributes) {
  pc::model::enter(pc::model::Call::activity);
  return pc::model::dos_attributes(name, attributes);
}
