// The pending block of the file readers (packet_buffer from byte 5 on) and
// the progress spinner.
#include "console/output.h"
#include "loader/monitor.h"
#include "loader/object_file.h"

uint32_t pending_start = 0;
uint8_t pending_count = 0;
uint32_t pending_next = 0;
uint8_t spinner_index = 0;

namespace {
// A horizontal bar, "\", a vertical bar and "/" in the PC character set.
constexpr char SPINNER[4] = {char(0xC4), '\\', char(0xB3), '/'};
}  // namespace

uint8_t send_pending_block() {
  packet_buffer[1] = uint8_t(pending_start >> 16);
  packet_buffer[2] = uint8_t(pending_start >> 8);
  packet_buffer[3] = uint8_t(pending_start);
  packet_buffer[4] = pending_count;
  return monitor_command(CMD_WRITE_BLOCK);
}

void show_spinner() {
  con_printf("\b%c", SPINNER[spinner_index % 4]);
  spinner_index++;
}
