/*
 * Turns environment settings into a plan of the four ports and a path for the built-in board's
 * memory. Variables are read only through the lookup handed in, so the caller decides where they
 * come from.
 */
#include "platform/common/host_config.h"

#include <sys/stat.h>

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
    // A variable set to nothing counts as not set.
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
  // One port set anywhere, even COM3 alone, turns the default board on COM1 off.
  if (!any) {
    plan.ports[0].kind = PortChoice::board;
    plan.board_by_default = true;
  }
  return plan;
}

std::string sim_state_path(int com, EnvLookup env, const std::string& state_folder) {
  std::string path;
  const char* given = env("TARVIK_SIM_STATE");
  if (given && *given) {
    path = given;
  } else if (!state_folder.empty()) {
    path = state_folder + "/sim-board.state";
  } else {
    return "";
  }
  // With x.state given, COM1 uses x.state and COM2 x.state.com2, so two boards never share a file.
  return com == 1 ? path : path + ".com" + std::to_string(com);
}

bool make_parent_folders(const std::string& path) {
  // The search starts at 1 to pass over a leading slash: /a/b/c makes /a and /a/b, and c is left
  // to the caller.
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
