/*
 * Works out two places from what the caller hands in: the state folder, through an environment
 * look-up, and the program's own path, from the name it was started by, checked against the real
 * file exe.
 */
#include "platform/posix/program_paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace posix {

std::string state_folder(host::EnvLookup env) {
  const char* xdg = env("XDG_STATE_HOME");
  const char* home = env("HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/tarvik";
  if (home && *home) return std::string(home) + "/.local/state/tarvik";
  return "";
}

std::string sim_state_path(int com, host::EnvLookup env) { return host::sim_state_path(com, env, state_folder(env)); }

std::string program_path(const char* started_as, const std::string& exe) {
  if (started_as == nullptr || std::strchr(started_as, '/') == nullptr) return exe;
  std::string path = started_as;
  if (path[0] != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return exe;
    std::string folder = here;
    path = (folder == "/" ? folder : folder + "/") + path;
  }
  // "/home/u" and "./tarvik" join as "/home/u/./tarvik"; erasing two characters leaves
  // "/home/u/tarvik". A ".." stays, since cutting it from the text could lead elsewhere through a
  // link.
  for (size_t dot = path.find("/./"); dot != std::string::npos; dot = path.find("/./")) path.erase(dot, 2);
  for (size_t twice = path.find("//"); twice != std::string::npos; twice = path.find("//")) path.erase(twice, 1);
  // argv[0] is only what the caller chose to pass: it counts when it names
  // this very program.
  struct stat named, real;
  if (stat(path.c_str(), &named) != 0 || stat(exe.c_str(), &real) != 0) return exe;
  // stat follows links, so a link to exe passes here while path keeps the link's own name.
  if (named.st_dev != real.st_dev || named.st_ino != real.st_ino) return exe;
  return path;
}

}  // namespace posix
