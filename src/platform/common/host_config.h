// What the host environment says about the machine: which device stands
// behind each COM port, and where the built-in board keeps its memory.
#ifndef TARVIK_PLATFORM_COMMON_HOST_CONFIG_H
#define TARVIK_PLATFORM_COMMON_HOST_CONFIG_H

#include <cstdint>
#include <string>

namespace host {

typedef const char* (*EnvLookup)(const char* name);

constexpr uint16_t COM_BASES[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

struct PortChoice {
  enum Kind { none, board, device, network } kind = none;
  std::string path;  // the device path, or the network address as given
};

struct PortPlan {
  PortChoice ports[4];
  bool board_by_default = false;  // no TARVIK_COMn at all: COM1 is the board
};

// TARVIK_COM1..4: a device path, a network address (rfc2217://HOST:PORT,
// tcp://HOST:PORT), or "sim" for the built-in board. When none is set, COM1
// is the built-in board.
PortPlan plan_ports(EnvLookup env);

// Where the board of COMn keeps its memory between runs: TARVIK_SIM_STATE,
// else sim-board.state in the host's folder for the program's state
// (state_folder; "" when there is none: memory only). COM2..4 add ".comN".
std::string sim_state_path(int com, EnvLookup env, const std::string& state_folder);

// Makes the folders above path (mkdir -p); false when it cannot.
bool make_parent_folders(const std::string& path);

}  // namespace host

#endif
