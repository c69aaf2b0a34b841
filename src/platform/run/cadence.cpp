// The program's run policy: how often the lines are serviced while the
// program is busy, when it counts as idle and what the idle wait waits for,
// and how often the screen is shown. The principles are in run_policy.h.
#include "platform/run/cadence.h"

#include "platform/model/model.h"

namespace pc::run {

using namespace pc::model;

namespace {

constexpr uint64_t PRESENT_INTERVAL_NS = 30'000'000;
// The least time between two showings when the program goes idle: a flood
// whose source waits for XON leaves the program idle for a moment a
// thousand times a second, and showing the whole screen each time cost
// more than drawing what came. A screen drawn sooner is shown when the
// interval is up, if the program is still idle then.
constexpr uint64_t IDLE_PRESENT_GAP_NS = 5'000'000;

// Calls between two full turns, and the time that must pass before the
// lines and keys are serviced again while the program is busy. A received
// byte costs the program about fifteen calls, so the clock is read about
// once in sixteen bytes. While the program is busy the lines are read
// about once a millisecond, in large batches (each read of a pty or tty
// costs the kernel a few microseconds, whatever it returns; read every
// 50 us under a flood they took a third of the program's time), and at once
// when the program has emptied a receive FIFO that the line filled. The
// FIFO holds far more than a millisecond of the fastest line, and keys wait
// at most that long while output is drawn. A program that polls with
// nothing new is serviced at once by the idle wait.
constexpr uint32_t FULL_TURN_CALLS = 256;
constexpr uint64_t SERVICE_GRAIN_NS = 1'000'000;
// After a wait the program mostly has one thing to do (a typed key to send,
// a byte to show) and then polls again: the three turns after it (the one
// it works in, the one that sees what it changed, the quiet one) are short,
// so that it goes back to sleep after a couple of hundred calls instead of
// spinning through whole turns of 256, at every key, while the process that
// waits for its byte may need the processor.
constexpr uint32_t SHORT_TURN_CALLS = 64;
constexpr int SHORT_TURNS_AFTER_WAIT = 3;

constexpr size_t MAX_WAIT_HANDLES = 16;

// Moves what the lines have into the UARTs; true when a byte moved.
[[gnu::hot]] bool take_from_lines() {
  Machine& m = machine();
  bool moved = false;
  for (size_t i = 0; i < m.lined_count; ++i) moved = m.lined[i]->service() || moved;
  return moved;
}

}  // namespace

Cadence::Cadence(ClockBackend* clock) : clock_(clock), full_turn_calls_(FULL_TURN_CALLS) {}

void Cadence::set_full_turn_calls(uint32_t calls) { full_turn_calls_ = calls != 0 ? calls : FULL_TURN_CALLS; }

void Cadence::start() {
  uint64_t now = clock_ != nullptr ? clock_->now_ns() : 0;
  last_present_ns_ = now;
  service_forced_ = true;
}

// The clock is read, and the devices are serviced when it has moved on by
// the grain since they last were.
[[gnu::hot]] bool Cadence::service_due() {
  Machine& m = machine();
  uint64_t now = now_ns();
  m.clock_seen_ns = now;
  if (!service_forced_ && now - last_service_ns_ < SERVICE_GRAIN_NS) return false;
  service_forced_ = false;
  last_service_ns_ = now;
  m.keys_due = true;
  return true;
}

// Folds the calls since the last full turn into the quiet spell; true when
// the program has polled with nothing new long enough for the machine to
// wait. A program that goes idle is seen at the next full turn, a few
// hundred calls (a microsecond or two) later.
[[gnu::hot]] bool Cadence::quiet(const CallNotes& calls) {
  Machine& m = machine();
  if (calls.busy) {
    // What changed in this turn the program has done or seen: the polls
    // of the next turn count from here.
    events_at_poll_ = m.events;
    start_quiet_spell();
    return false;
  }
  if (m.events != events_at_poll_) {
    events_at_poll_ = m.events;
    quiet_device_polls_ = 0;
    quiet_other_polls_ = 0;
    ticks_read_in_spell_ = calls.ticks;
    return false;
  }
  quiet_device_polls_ += calls.device_polls;
  quiet_other_polls_ += calls.other_polls;
  if (calls.ticks) ticks_read_in_spell_ = true;
  return quiet_device_polls_ >= QUIET_DEVICE_POLLS || quiet_other_polls_ >= QUIET_OTHER_POLLS;
}

[[gnu::hot]] void Cadence::start_quiet_spell() {
  quiet_device_polls_ = 0;
  quiet_other_polls_ = 0;
  ticks_read_in_spell_ = false;
}

[[gnu::hot]] void Cadence::idle_wait() {
  Machine& m = machine();
  uint64_t deadline = NEVER;
  if (m.display != nullptr && m.screen.version != presented_version_) {
    uint64_t due = last_present_ns_ + IDLE_PRESENT_GAP_NS;
    if (clock_ == nullptr || !presented_once_ || now_ns() >= due) {
      present();
    } else {
      deadline = due;
    }
  }
  if (clock_ == nullptr) return;
  WaitHandle inputs[MAX_WAIT_HANDLES], rooms[MAX_WAIT_HANDLES];
  size_t reads = 0, writes = 0;
  for (size_t i = 0; i < m.lined_count; ++i) {
    Uart& uart = *m.lined[i];
    SerialBackend* line = uart.line();
    WaitHandle handle = (line->caps() & SERIAL_CAP_WAIT) ? line->wait_handle() : NO_WAIT_HANDLE;
    if (handle != NO_WAIT_HANDLE && uart.fifo_has_room()) inputs[reads++] = handle;
    uint64_t next = line->next_event_ns();
    if (next < deadline) deadline = next;
  }
  // With the BIOS buffer full the host's keys can go nowhere: neither their
  // descriptor nor their own next event (a key the decoder has ready now)
  // may end the wait, or the machine would spin until the program reads.
  if (m.keys != nullptr && m.keyboard.count < KEY_BUFFER_SIZE) {
    if (m.keys->wait_handle() != NO_WAIT_HANDLE) inputs[reads++] = m.keys->wait_handle();
    uint64_t next = m.keys->next_event_ns();
    if (next < deadline) deadline = next;
  }
  if (m.display != nullptr && m.display->wait_handle() != NO_WAIT_HANDLE) inputs[reads++] = m.display->wait_handle();
  if (ticks_read_in_spell_) {
    uint64_t next = next_tick_ns();
    if (next < deadline) deadline = next;
  }
  // Asking a line for its next event plays it up to now: a byte that has
  // just finished arriving is taken now instead of being left for a wait
  // that nothing would end before the deadline (the next tick, or never).
  if (take_from_lines()) return;
  // After the lines were served, which may have tried a queued byte: the
  // transmitter frees at the end of a character time (a program that sends
  // sleeps until then), when the host's queue should have drained, or when
  // a full line has room (what it gives to wait on says so).
  for (size_t i = 0; i < m.lined_count; ++i) {
    Uart& uart = *m.lined[i];
    SerialBackend* line = uart.line();
    uint64_t next = uart.transmitter_event_ns();
    if (next == 0) return;  // free now: the program looks before anything waits
    if (next < deadline) deadline = next;
    WaitHandle handle = (line->caps() & SERIAL_CAP_WAIT) ? line->wait_handle() : NO_WAIT_HANDLE;
    if (handle != NO_WAIT_HANDLE && uart.waits_for_line_room()) rooms[writes++] = handle;
  }
  clock_->wait(inputs, reads, rooms, writes, deadline);
}

[[gnu::hot]] void Cadence::wait_while_quiet() {
  idle_wait();
  // A fresh spell: the tick boundary wakes the machine again only if the
  // program still reads the ticks after this wait.
  start_quiet_spell();
  service_devices();
  pull_keys();
}

void Cadence::present() {
  Machine& m = machine();
  if (m.display == nullptr || m.screen.version == presented_version_) return;
  presented_version_ = m.screen.version;
  last_present_ns_ = now_ns();
  presented_once_ = true;
  m.display->present(machine_screen());
}

[[gnu::hot]] void Cadence::present_if_due() {
  Machine& m = machine();
  if (m.display == nullptr || m.screen.version == presented_version_) return;
  if (m.clock_seen_ns - last_present_ns_ >= PRESENT_INTERVAL_NS) present();
}

[[gnu::hot]] uint32_t Cadence::turn(const CallNotes& calls) {
  if (service_due()) {
    Machine& m = machine();
    for (size_t i = 0; i < m.lined_count; ++i) m.lined[i]->service();  // the clock was read just now
  }
  if (quiet(calls)) {
    wait_while_quiet();
    short_turns_ = SHORT_TURNS_AFTER_WAIT;
  }
  present_if_due();
  if (short_turns_ > 0) {
    --short_turns_;
    return (SHORT_TURN_CALLS < full_turn_calls_ ? SHORT_TURN_CALLS : full_turn_calls_) - 1;
  }
  return full_turn_calls_ - 1;
}

}  // namespace pc::run
