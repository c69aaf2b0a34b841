// The program's shared state.
#include "shared/shared.h"

// Each is put back to its load-time value by the subsystem that sets it
// (options_load_defaults, errors_load_defaults).
ErrorCode last_error;
char program_dir[PLATFORM_PATH_SIZE];
char script_path[SCRIPT_PATH_SIZE];
uint8_t script_requested;
