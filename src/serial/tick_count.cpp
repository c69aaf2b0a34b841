#include "platform/platform.h"
#include "serial/receive.h"

uint16_t tick_count() { return uint16_t(bios_ticks() & 0xFFFF); }
