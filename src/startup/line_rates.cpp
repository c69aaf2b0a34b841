// The rates the line takes, for what the host shows of them (--help).
#include "serial/line.h"
#include "startup/startup.h"

uint32_t line_rate(uint8_t index) {
  const BaudEntry* entry = baud_table();
  for (uint8_t i = 0; i < index && entry->rate != 0; i++) entry++;
  return entry->rate;
}

uint32_t line_default_rate() { return default_baud_rate(); }
