/*
 * Holds the program in a loop that ticks an unconnected line and sleeps between ticks, until it
 * connects or a key or signal asks to leave. Leaving only requests the machine's exit; the
 * function still returns normally to its caller.
 */
#include "platform/common/first_connection.h"

#include "platform/common/monotonic_time.h"
#include "platform/model/machine.h"

namespace host {

namespace {
constexpr uint8_t SCAN_F1 = 0x3B, SCAN_ALT_1 = 0x78;
constexpr uint8_t CTRL_C = 3;
}  // namespace

bool keystroke_leaves(uint16_t keystroke) {
  // F1 arrives as 0x3B00, with no character; Ctrl-C is known by its character 3, whatever the scan
  // code.
  uint8_t scan = uint8_t(keystroke >> 8), character = uint8_t(keystroke);
  return (character == 0 && (scan == SCAN_F1 || scan == SCAN_ALT_1)) || character == CTRL_C;
}

void wait_for_first_connection(NetSerial& line, const FirstConnectionWait& how) {
  line.set_waiting_for_first(true);
  while (!line.connected()) {
    if (how.show) how.show();
    if (how.asked_to_end && how.asked_to_end()) {
      pc::machine_request_exit();
      break;
    }
    line.tick(monotonic_ns());
    // tick() may have just made the connection, and waiting then would sleep for nothing.
    if (line.connected()) break;
    pc::WaitHandle inputs[1], rooms[1];
    size_t reads = 0, writes = 0;
    if (how.keys != pc::NO_WAIT_HANDLE) inputs[reads++] = how.keys;
    pc::WaitHandle socket = line.wait_handle();
    if (socket != pc::NO_WAIT_HANDLE) rooms[writes++] = socket;  // a connection being made
    uint64_t deadline = line.next_event_ns();
    if (how.keys_due_ns) {
      uint64_t keys_due = how.keys_due_ns();
      if (keys_due < deadline) deadline = keys_due;
    }
    how.clock->wait(inputs, reads, rooms, writes, deadline);
    if (how.keys_leave && how.keys_leave()) {
      pc::machine_request_exit();
      break;
    }
  }
  // Every way out of the loop passes here, so the waiting mark is cleared and the status drawn
  // anew.
  line.set_waiting_for_first(false);
  if (how.show) how.show();
}

}  // namespace host
