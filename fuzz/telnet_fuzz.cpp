// Whatever a network serial server sends, in reads of any length, through
// the RFC 2217 session: data never comes out longer than what went in, the
// queue of answers never outgrows its room, and the program's own bytes
// and line settings still get their turn.
//
// Input: chunks of a length byte, a byte of what the program does before
// the chunk (bit 0: sends its next byte, bit 1: the socket takes the
// queue, bit 2: a new divisor), and the chunk's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_pc.h"
#include "platform/common/rfc2217_session.h"

namespace {
host::Rfc2217Session session;  // large: not on the stack
uint8_t chunk[256];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  session.set_baud(9600);
  session.set_modem(true, true);
  session.start(size > 0 && (data[0] & 0x80) == 0);
  size_t at = 0;
  uint8_t sent = 0;
  while (at + 2 <= size) {
    size_t length = data[at];
    uint8_t actions = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    if (actions & 1) {
      bool could = session.can_send();
      fuzz::check(session.send(sent++) == could, "send does what can_send said");
    }
    if (actions & 2) {
      size_t count = 0;
      session.queued(&count);
      session.sent(count);
    }
    if (actions & 4) session.set_baud(300u << (actions >> 5));
    std::memcpy(chunk, data + at, length);
    size_t out = session.receive(chunk, length);
    fuzz::check(out <= length, "data never outgrows its input");
    size_t count = 0;
    session.queued(&count);
    fuzz::check(count <= host::Rfc2217Session::QUEUE_SIZE, "the queue keeps to its room");
    at += length;
  }
  return 0;
}
