// The terminal loop under any bytes from the target and any keys. In the
// lossless mode (capture on from the start; no hot keys) every received
// byte that the terminal shows must be in the capture file, in order, once
// the display is released: nothing is lost to the ring, to flow control or
// to a held display. In the free mode hot keys open the dialogs, and a
// program that leaves puts the vectors and the interrupt mask back.
// Throughout, the ring never holds more than it has room for.
//
// Input: a flag byte (bit 0: free mode; bits 1-6: how many times the
// target repeats its bytes, plus one, up to the flood limits below), the
// length of the target's bytes (two bytes, low first), those bytes, then
// keys of three bytes each (character, scan code, ticks to wait before the
// key: its low four bits, as every tick waited is a turn of the idle
// machine).
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/output.h"
#include "fuzz_pc.h"
#include "platform/platform.h"
#include "regress/flood_peer.h"
#include "serial/receive.h"
#include "serial/rx_state.h"
#include "terminal/terminal.h"

namespace {

constexpr uint8_t CTRL_Q = 0x11;
constexpr uint32_t RUN_TICKS = 1500;
// Every byte of the flood costs the machine a wait for its arrival, and
// the program shows each byte before the next one arrives: the ring fills
// only while something holds the display. A flood with a hold in its first
// tick (some 300 bytes at 57600 baud) runs long enough to fill the ring
// and leave bytes waiting in the UART (the seed ring_full does); a hold
// that begins later would see too little of it to fill the ring. Any
// other flood stops after 256 bytes, as more of it only goes through the
// same steps.
constexpr uint64_t HELD_FLOOD_LIMIT = RX_RING_SIZE + 512;
constexpr uint64_t FREE_FLOOD_LIMIT = 256;
constexpr unsigned EARLY_HOLD_TICKS = 1;

// A typed XOFF holds the display; in the free mode so does a dialog, which
// an extended key (character 0) may open. Keys come in order, each once it
// is due: a key is typed no sooner than the ones before it.
bool holds_display_early(const uint8_t* keys, size_t size, bool free_mode) {
  unsigned due = 0;
  for (size_t i = 0; i + 3 <= size; i += 3) {
    unsigned ticks = keys[i + 2] & 0x0F;
    if (ticks > due) due = ticks;
    if (due > EARLY_HOLD_TICKS) return false;
    if (keys[i] == 0x13 || (free_mode && keys[i] == 0)) return true;
  }
  return false;
}

std::string captured_form(const FloodPeer& target, uint64_t count) {
  std::string text;
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t b = target.at(i);
    if (b == 0x11 || b == 0) continue;  // XON is dropped; NUL stores nothing
    if (b == '\n') text += '\r';
    text += char(b);
  }
  return text;
}

bool drained() { return rx_held() == 0 && pctest::uart_pending(0x3F8) == 0; }

// Runs the loop until the keys are typed, the flood has come and the loop
// has emptied the ring and gone idle, or the time is up.
pctest::RunResult run_until_quiet(FloodPeer& target) {
  uint64_t idle_before = fuzz::idle_turns();
  return pctest::run([] { terminal_loop(); }, [&] {
    fuzz::check(rx_held() <= RX_RING_SIZE, "the ring holds no more than its room");
    if (fuzz::idle_turns() == idle_before) return false;
    idle_before = fuzz::idle_turns();
    return target.over(pctest::now_ns()) && pctest::keys_waiting() == 0 && drained();
  }, RUN_TICKS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  bool free_mode = (data[0] & 1) != 0;
  unsigned repeats = ((data[0] >> 1) & 0x3F) + 1;
  size_t length = size_t(data[1]) | size_t(data[2]) << 8;
  data += 3;
  size -= 3;
  if (length > size) length = size;
  fuzz::Bytes pattern(data, data + length);
  data += length;
  size -= length;

  // The files of the last input go (the capture is made afresh, not cut
  // short: see fuzz::write_file).
  fuzz::clear_sandbox();
  // COM1 alone: an idle COM2 would only be played on every wake.
  pctest::Config config;
  config.com_base[1] = 0;
  fuzz::fresh_pc(config);
  uint64_t total = uint64_t(pattern.size()) * repeats;
  uint64_t limit = holds_display_early(data, size, free_mode) ? HELD_FLOOD_LIMIT : FREE_FLOOD_LIMIT;
  FloodPeer target(pattern, total < limit ? total : limit);
  pctest::attach_peer(1, &target);
  fuzz::open_line();
  for (size_t i = 0; i + 3 <= size; i += 3) {
    uint8_t character = data[i], scan = data[i + 1];
    if (!free_mode && character == 0) character = 'x';  // no extended keys: no hot keys
    pctest::key(uint16_t(scan << 8 | character), 0, data[i + 2] & 0x0F);
  }
  if (!free_mode) {
    capture_file = dos_open("CAP", "w");
    fuzz::check(capture_file != nullptr, "the capture file opens");
    capture_on = 1;
  }

  pctest::RunResult run = run_until_quiet(target);

  if (run.exited) {
    fuzz::check(free_mode, "only the exit dialog ends the program");
    fuzz::check(pctest::vector(0x0C) == nullptr && pctest::vector(0x23) == nullptr,
                "leaving puts the vectors back");
    fuzz::check((pctest::pic_mask() & 0x10) != 0, "leaving masks the UART's interrupt again");
    fuzz::check(fuzz::last_byte_sent(0x3F8) == 0x13, "leaving sends XOFF last");
    return 0;
  }
  if (free_mode) return 0;

  // Let the user release the display, as often as it takes, and let the
  // rest of the flood through.
  for (int round = 0; round < 50 && !(target.over(pctest::now_ns()) && drained() && !receive_held); ++round) {
    if (receive_held) pctest::key(uint16_t(0x1000 | CTRL_Q), 0x04, 0);
    run_until_quiet(target);
  }
  fuzz::check(target.over(pctest::now_ns()) && drained(), "the whole flood is shown once the display is released");
  dos_close(capture_file);
  capture_file = nullptr;
  capture_on = 0;
  fuzz::check(fuzz::read_file("CAP") == captured_form(target, target.sent()),
              "the capture file holds every received byte, in order");
  return 0;
}
