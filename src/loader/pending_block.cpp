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

void pending_add(uint32_t a, uint8_t byte) {
  if (pending_count == 0) pending_start = a;
  packet_buffer[PENDING_DATA_OFFSET + pending_count] = byte;
  pending_count++;
  pending_next = a + 1;
}

uint8_t send_pending_block() {
  put_packet_address(pending_start);
  packet_buffer[4] = pending_count;
  return monitor_command(CMD_WRITE_BLOCK);
}

uint8_t send_block_and_spin() {
  if (send_pending_block() != 0) return 0;
  pending_count = 0;
  con_printf("\b%c", SPINNER[spinner_index % 4]);
  spinner_index++;
  return 1;
}
