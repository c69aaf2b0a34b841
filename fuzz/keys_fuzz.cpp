// The host terminal's input bytes, in chunks at any times, through the key
// decoder: it never holds more than its room, every call to next() either
// gives a keystroke or leaves the decoder waiting, and once the escape
// wait has passed with no new bytes everything has been settled.
//
// Input: chunks of a length byte, a byte of milliseconds to wait before
// the chunk, and the chunk's bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_pc.h"
#include "platform/common/key_decoder.h"

namespace {

constexpr uint64_t MS = 1'000'000;

// Takes every keystroke that has arrived by now.
size_t drain(host::KeyDecoder& decoder, uint64_t now) {
  size_t keys = 0;
  host::KeyEvent key{};
  while (decoder.next(&key, now)) {
    ++keys;
    fuzz::check(keys <= host::KeyDecoder::CAPACITY * 2, "a keystroke takes at least half a byte");
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::KeyDecoder decoder;
  uint64_t now = 1000 * MS;
  size_t at = 0;
  while (at + 2 <= size) {
    size_t length = data[at];
    now += uint64_t(data[at + 1]) * MS;
    at += 2;
    if (length > size - at) length = size - at;
    size_t room = decoder.room();
    fuzz::check(room <= host::KeyDecoder::CAPACITY, "the decoder holds no more than its room");
    decoder.feed(data + at, length < room ? length : room, now);
    at += length;
    drain(decoder, now);
  }
  // With no more bytes, every sequence is settled once the wait is over.
  now += host::KeyDecoder::ESC_WAIT_NS + MS;
  drain(decoder, now);
  fuzz::check(decoder.room() == host::KeyDecoder::CAPACITY, "nothing is left waiting after the escape wait");
  fuzz::check(decoder.deadline_ns() == ~uint64_t(0), "and no deadline is set");
  return 0;
}
