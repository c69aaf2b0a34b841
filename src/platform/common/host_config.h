// What the host environment says about the machine: which device stands
// behind each COM port, and where the built-in board keeps its memory.
#ifndef TARVIK_PLATFORM_HOST_HOST_CONFIG_H
#define TARVIK_PLATFORM_HOST_HOST_CONFIG_H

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
// else $XDG_STATE_HOME/tarvik/, else ~/.local/state/tarvik/; "" when there
// is no home to keep it in (memory only). COM2..4 add ".comN".
std::string sim_state_path(int com, EnvLookup env);

// The path the program counts as its own; BOOT and FLASH are opened in its
// folder. Started by a name that holds a "/" (./tarvik, a link or a copy in
// a board's folder), that name made absolute, links not followed, so a link
// in each board's folder finds that board's files. Started by a bare name
// found on PATH, or by a name that is not this program, the real file exe.
std::string program_path(const char* started_as, const std::string& exe);

// Makes the folders above path (mkdir -p); false when it cannot.
bool make_parent_folders(const std::string& path);

}  // namespace host

#endif
