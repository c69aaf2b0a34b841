#include "platform/common/host_config.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "platform/common/port_address.h"

namespace host {

PortPlan plan_ports(EnvLookup env) {
  PortPlan plan;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    std::string name = "TARVIK_COM" + std::to_string(i + 1);
    const char* value = env(name.c_str());
    if (!value || !*value) continue;
    any = true;
    if (strcasecmp(value, "sim") == 0) {
      plan.ports[i].kind = PortChoice::board;
    } else if (looks_like_net_address(value)) {
      plan.ports[i].kind = PortChoice::network;
      plan.ports[i].path = value;
    } else {
      plan.ports[i].kind = PortChoice::device;
      plan.ports[i].path = value;
    }
  }
  if (!any) {
    plan.ports[0].kind = PortChoice::board;
    plan.board_by_default = true;
  }
  return plan;
}

std::string sim_state_path(int com, EnvLookup env) {
  std::string path;
  const char* given = env("TARVIK_SIM_STATE");
  const char* xdg = env("XDG_STATE_HOME");
  const char* home = env("HOME");
  if (given && *given) {
    path = given;
  } else if (xdg && *xdg == '/') {
    path = std::string(xdg) + "/tarvik/sim-board.state";
  } else if (home && *home) {
    path = std::string(home) + "/.local/state/tarvik/sim-board.state";
  } else {
    return "";
  }
  return com == 1 ? path : path + ".com" + std::to_string(com);
}

std::string program_path(const char* started_as, const std::string& exe) {
  if (started_as == nullptr || std::strchr(started_as, '/') == nullptr) return exe;
  std::string path = started_as;
  if (path[0] != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return exe;
    std::string folder = here;
    path = (folder == "/" ? folder : folder + "/") + path;
  }
  for (size_t dot = path.find("/./"); dot != std::string::npos; dot = path.find("/./")) path.erase(dot, 2);
  for (size_t twice = path.find("//"); twice != std::string::npos; twice = path.find("//")) path.erase(twice, 1);
  // argv[0] is only what the caller chose to pass: it counts when it names
  // this very program.
  struct stat named, real;
  if (stat(path.c_str(), &named) != 0 || stat(exe.c_str(), &real) != 0) return exe;
  if (named.st_dev != real.st_dev || named.st_ino != real.st_ino) return exe;
  return path;
}

bool make_parent_folders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
#ifdef _WIN32
    int made = mkdir(folder.c_str());  // a Windows folder has no mode bits
#else
    int made = mkdir(folder.c_str(), 0700);
#endif
    if (made != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace host
