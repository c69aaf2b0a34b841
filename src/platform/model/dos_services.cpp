// DOS services that are not files: interrupt vectors, the environment and
// the end of the process.
#include <unistd.h>

#include <cstdlib>

#include "platform/model/model.h"

using namespace pc::model;

InterruptHandler get_vector(uint8_t number) {
  enter(Call::neutral);
  return machine().vectors[number];
}

void set_vector(uint8_t number, InterruptHandler handler) {
  enter(Call::activity);
  machine().vectors[number] = handler;
}

const char* dos_getenv(const char* name) {
  enter(Call::neutral);
  if (name == nullptr) return nullptr;
  Machine& m = machine();
  auto found = m.env.find(name);
  if (found != m.env.end()) return found->second.c_str();
  return m.use_host_env ? std::getenv(name) : nullptr;
}

void dos_exit(int status) {
  close_all_files();
  present_screen();
  pc::machine_restore_devices();
  if (machine().exit_hook != nullptr) machine().exit_hook(status);
  ::_exit(status);
}
