// The low 16 bits of the BIOS tick count: every time-out compares these.
#include "platform/platform.h"
#include "serial/receive.h"

uint16_t tick_count() { return uint16_t(bios_ticks() & 0xFFFF); }
