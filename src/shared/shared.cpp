// The program's shared state.
#include "shared/shared.h"

// Each is put back to its load-time value by the subsystem that sets it
// (options_load_defaults, errors_load_defaults; run_status by
// options_load_defaults).
ErrorCode last_error;
char program_dir[PLATFORM_PATH_SIZE];
char script_path[SCRIPT_PATH_SIZE];
uint8_t script_requested;
uint8_t run_status;
uint8_t run_hopeless;
uint8_t boot_running;

// The order of gravity: a configuration that cannot work explains a boot
// that failed, which explains a wait that timed out.
static uint8_t gravity(uint8_t status) {
  if (status == EXIT_CONFIG) return 3;
  if (status == EXIT_BOOT) return 2;
  if (status == EXIT_WAIT) return 1;
  return 0;
}

void run_failed(uint8_t status) {
  if (gravity(status) > gravity(run_status)) run_status = status;
}

uint8_t run_verdict() {
  if (boot_running && gravity(EXIT_BOOT) > gravity(run_status)) return EXIT_BOOT;
  return run_status;
}
