// DOS file names on the host: a name that does not exist as given is looked
// up component by component without regard to case (an exact match wins),
// and the attribute word of function 4300h comes from stat.
#include "platform/model/dos_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/model/model.h"

namespace pc::model {

namespace {

bool exists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// The entry of directory that matches name ignoring case; the first in
// byte order when several do, so the choice does not depend on the disk.
bool find_ignoring_case(const std::string& directory, const std::string& name, std::string* found) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    if (!any || std::string(entry->d_name) < *found) *found = entry->d_name;
    any = true;
  }
  ::closedir(dir);
  return any;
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
  std::string path = resolve_dos_name(name, false);
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return 0;
  uint16_t word = 0x40;
  if (S_ISDIR(info.st_mode)) {
    word = 0x10;
  } else if (S_ISREG(info.st_mode)) {
    bool writable = (info.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
    word = writable ? 0x20 : 0x01;
  }
  if (attributes != nullptr) *attributes = word;
  return 1;
}

}  // namespace pc::model

uint8_t file_attributes(const char* name, uint16_t* attributes) {
  pc::model::enter(pc::model::Call::activity);
  return pc::model::dos_attributes(name, attributes);
}
