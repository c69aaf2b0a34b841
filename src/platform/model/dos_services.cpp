// DOS services that are not files: interrupt vectors, the environment and
// the end of the process.
#include <stdlib.h>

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
  if (name == nullptr || machine().host == nullptr) return nullptr;
  return machine().host->getenv(name);
}

void dos_exit(int status) {
  close_all_files();
  present_screen();
  pc::machine_restore_devices();
  if (machine().host != nullptr) machine().host->exit(status);
  _Exit(status);  // a machine without a host ends as the C library ends
}
