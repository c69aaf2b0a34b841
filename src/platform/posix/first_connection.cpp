/*
 * Holds the caller in a loop until the line connects, a leaving key is typed or a signal asks to
 * end. Each pass redraws, advances the line with tick, then sleeps until a key, the socket or the
 * nearer deadline. One decoder serves the whole wait, so its state carries over between passes.
 */
#include "platform/posix/first_connection.h"

#include <poll.h>
#include <unistd.h>

#include "platform/posix/host_signals.h"
#include "platform/common/key_decoder.h"
#include "platform/model/machine.h"

namespace host {

namespace {
constexpr uint8_t SCAN_F1 = 0x3B, SCAN_ALT_1 = 0x78;
constexpr uint8_t CTRL_C = 3;

// The keys typed so far; true when one of them leaves. The others are
// dropped: nothing they could go to is there yet.
bool keys_leave(int fd, KeyDecoder& decoder) {
  uint64_t now = monotonic_ns();
  pollfd p = {fd, POLLIN, 0};
  // The zero timeout keeps the read from blocking when nothing has been typed.
  while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    uint8_t bytes[KeyDecoder::CAPACITY];
    ssize_t n = ::read(fd, bytes, decoder.room());
    if (n <= 0) return true;  // the terminal is gone
    decoder.feed(bytes, static_cast<size_t>(n), now);
    KeyEvent key;
    while (decoder.next(&key, now))
      if (keystroke_leaves(key.keystroke)) return true;
  }
  return false;
}
}  // namespace

bool keystroke_leaves(uint16_t keystroke) {
  // 0x3B00 splits into scan 0x3B and character 0, so it leaves; a low byte of 3 leaves whatever
  // the scan code.
  uint8_t scan = uint8_t(keystroke >> 8), character = uint8_t(keystroke);
  return (character == 0 && (scan == SCAN_F1 || scan == SCAN_ALT_1)) || character == CTRL_C;
}

void wait_for_first_connection(NetSerial& line, const FirstConnectionWait& how) {
  KeyDecoder decoder;
  line.set_waiting_for_first(true);
  while (!line.connected()) {
    if (how.show) how.show();
    if (signal_asked_to_end()) break;
    line.tick(monotonic_ns());
    // The tick may have just connected the line; without this check the loop would still sleep
    // once more.
    if (line.connected()) break;
    pc::WaitHandle inputs[2], rooms[1];
    size_t reads = 0, writes = 0;
    if (how.key_fd >= 0) inputs[reads++] = how.key_fd;
    pc::WaitHandle socket = line.wait_handle();
    if (socket != pc::NO_WAIT_HANDLE) rooms[writes++] = socket;  // a connection being made
    uint64_t deadline = line.next_event_ns();
    uint64_t keys_due = decoder.deadline_ns();
    if (keys_due < deadline) deadline = keys_due;
    how.clock->wait(inputs, reads, rooms, writes, deadline);
    if (how.key_fd >= 0 && keys_leave(how.key_fd, decoder)) {
      pc::machine_request_exit();
      break;
    }
  }
  line.set_waiting_for_first(false);
  if (how.show) how.show();
}

}  // namespace host
