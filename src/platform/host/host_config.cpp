/*
 * Turns environment variables into the serial port setup and the place of the simulated board's
 * state file, and creates the folders leading to such a path.
 */
#include "platform/host/host_config.h"

#include <sys/stat.h>

#include <cerrno>
#include <strings.h>

namespace host {

PortPlan plan_ports(EnvLookup env) {
  PortPlan plan;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    std::string name = "TARVIK_COM" + std::to_string(i + 1);
    const char* value = env(name.c_str());
    // An empty value counts as unset, so it does not suppress the default board on the first port.
    if (!value || !*value) continue;
    any = true;
    if (strcasecmp(value, "sim") == 0) {
      plan.ports[i].kind = PortChoice::board;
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
    // COM1 uses the given path unchanged; others get a suffix, such as ".com2", so boards do not
    // share a file.
    return com == 1 ? path : path + ".com" + std::to_string(com);
  }
  // A relative XDG_STATE_HOME is ignored, and HOME is tried instead.
  if (xdg && *xdg == '/') {
    path = std::string(xdg) + "/tarvik/";
  } else if (home && *home) {
    path = std::string(home) + "/.local/state/tarvik/";
  } else {
    return "";
  }
  return path + (com == 1 ? "sim-board.state" : "sim-board-com" + std::to_string(com) + ".state");
}

bool make_parent_folders(const std::string& path) {
  // Starting at 1 skips the root slash: "/a/b/c" makes "/a", then "/a/b", and leaves "c" to the
  // caller.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace host
