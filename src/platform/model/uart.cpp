// The 8250 UART: registers over a serial backend, with a receive FIFO that
// takes from the line only while it has room (the rest stays with the host)
// and a transmitter that keeps the wire's time.
//
// The transmitter's rule, whatever line is behind it. As on an 8250, a byte
// written to the holding register moves on to the shift register as soon as
// that is free and then takes one character time (10 bits at the programmed
// rate) on the wire: THRE is set again once the holding register's byte has
// moved on (at once into an idle transmitter, else when the byte before it
// is out), TEMT once the last byte is out. The program is therefore never
// more than one character ahead of the modelled wire. The host may be
// slower than that model (a driver or adapter that falls behind, a network
// port, a board that reads at its own pace): where the line tells how many
// bytes it still holds, THRE also waits until it holds at most one, so the
// program is never more than about one character ahead of the real wire
// either, and a reply time-out never counts the program's own queued bytes.
//
// Where a character takes less than a millisecond, a wake-up and a host
// write for every character would cost the host more than the line is
// worth (at 57600 baud, a wake-up every 174 us). There THRE, once given,
// stays set while the modelled wire holds at most a millisecond of bytes:
// the program writes a short run at each wake-up, and the bytes it writes
// while the wire is busy go to the line together, in one write, when the
// run ends (or at the next full turn). A byte written to an idle wire, a
// typed key, goes to the line at once. At 9600 baud and below a
// millisecond is at most a character, and the rule is the 8250's own.
//
// A reset plan (backends.h) plays when the program first raises DTR or RTS,
// within that write to the modem control register: the program goes on
// only once the last step has held its time, so the whole reset, its time
// included, lies before the boot's first step (the time-out of the answer
// to the wake-up byte counts from after it). What the board says meanwhile
// (the noise of a board being reset) is not the program's and is dropped.
//
// A line that sends nothing for half a second (and four character times)
// while it holds the program's bytes has stopped at the far end (a board
// halted in a debugger, a USB device that takes nothing): it counts as
// blocked. THRE is then given at once and what the program writes is
// dropped, as for a vanished device, until the line takes a byte again, so
// the keys and leaving never wait for it.
#include <climits>

#include "platform/model/model.h"

namespace pc::model {

namespace {
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02;
constexpr uint8_t LSR_DATA_READY = 0x01, LSR_THRE = 0x20, LSR_TEMT = 0x40;
constexpr uint32_t DIVISOR_CLOCK = 115200;
// The rate a line runs at before the program sets one.
constexpr uint32_t UNSET_SPEED = 9600;
// Bytes the host may hold when the holding register is given back: the
// one the modelled shift register is sending.
constexpr long HOST_MAY_HOLD = 1;
constexpr uint64_t BLOCKED_AFTER_NS = 500'000'000;
constexpr uint64_t BLOCKED_AFTER_CHARACTERS = 4;
constexpr int READS_A_SERVICE = 4;
// How much the modelled wire may hold while THRE stays set within a run.
constexpr uint64_t RUN_AHEAD_NS = 1'000'000;
}  // namespace

void Uart::reset(uint16_t base, uint8_t* fifo) {
  *this = Uart();
  base_ = base;
  fifo_ = fifo;
}

uint64_t Uart::char_ns() const { return character_ns(speed_ != 0 ? speed_ : UNSET_SPEED); }

// THRE, asked with the clock as the machine last read it: the answer can
// change only when that has moved on or a byte was written.
[[gnu::hot]] bool Uart::holding_free() {
  if (line_ == nullptr || tx_known_free_) return true;
  uint64_t now = machine().clock_seen_ns;
  if (now == tx_asked_ns_) return false;
  tx_asked_ns_ = now;
  if (now + char_ns() < wire_free_ns_) return false;  // a byte waits for the shift register
  if (!blocked_ && !host_takes_byte(now)) return false;
  tx_known_free_ = true;
  run_open_ = true;
  return true;
}

// True when the host holds at most one byte of the program's; else notes
// when to ask again and whether the line has been stuck long enough to
// count as blocked.
[[gnu::hot]] bool Uart::host_takes_byte(uint64_t now) {
  uint64_t c = char_ns();
  if (host_stuck_since_ns_ != NEVER &&
      now - host_stuck_since_ns_ >= BLOCKED_AFTER_NS + BLOCKED_AFTER_CHARACTERS * c) {
    blocked_ = true;
    ++machine().events;
    return true;
  }
  if (host_stuck_since_ns_ != NEVER && now < host_retry_ns_) return false;
  host_full_ = !line_->can_write();
  long held = host_full_ ? LONG_MAX : line_->output_queued();
  if (held <= HOST_MAY_HOLD) {
    host_stuck_since_ns_ = NEVER;
    host_held_ = held;
    return true;
  }
  if (host_stuck_since_ns_ == NEVER || held < host_held_) {
    // It moves: asked again when it should have sent what it holds.
    host_stuck_since_ns_ = now;
    host_backoff_ns_ = held != LONG_MAX ? uint64_t(held - HOST_MAY_HOLD) * c : c;
  } else {
    host_backoff_ns_ *= 2;  // it does not: asked ever more rarely
  }
  host_held_ = held;
  if (!host_full_) {
    host_retry_ns_ = now + host_backoff_ns_;
  } else {
    // A line with a descriptor says itself when it has room (the idle wait
    // watches it); one without is asked again a character time later.
    host_retry_ns_ = line_->wait_handle() != NO_WAIT_HANDLE ? 0 : now + c;
  }
  return false;
}

[[gnu::hot]] uint64_t Uart::transmitter_event_ns() {
  if (line_ == nullptr || tx_known_free_) return NEVER;
  // A moment that has come already is settled now, so that no wait is
  // set for it: 0 when the transmitter has freed (the program may be
  // spinning on it and must look again first).
  uint64_t at = transmitter_due_ns();
  if (at > machine().clock_seen_ns) return at;
  if (holding_free()) return 0;
  return transmitter_due_ns();
}

[[gnu::hot]] uint64_t Uart::transmitter_due_ns() const {
  uint64_t c = char_ns();
  uint64_t at = wire_free_ns_ > c ? wire_free_ns_ - c : 0;
  if (host_stuck_since_ns_ == NEVER) return at;
  uint64_t blocked_at = host_stuck_since_ns_ + BLOCKED_AFTER_NS + BLOCKED_AFTER_CHARACTERS * c;
  uint64_t retry = host_retry_ns_ != 0 ? host_retry_ns_ : NEVER;
  uint64_t host_at = retry < blocked_at ? retry : blocked_at;
  return host_at > at ? host_at : at;
}

// Hands the byte to the line and starts its character time on the wire,
// timed by the clock as it is now: the line times it from now too.
[[gnu::hot]] void Uart::transmit(uint8_t byte) {
  Machine& m = machine();
  uint64_t now = now_ns();
  tx_known_free_ = false;
  tx_asked_ns_ = NEVER;
  ++m.events;
  if (blocked_) {
    flush_output();
    if (!line_->can_write() || line_->output_queued() > HOST_MAY_HOLD) {
      ++dropped_;
      tx_known_free_ = true;
      return;
    }
    blocked_ = false;  // the far end reads again
    host_stuck_since_ns_ = NEVER;
  }
  uint64_t c = char_ns();
  bool wire_idle = wire_free_ns_ <= now;
  if (wire_idle && run_count_ == 0) {
    run_open_ = false;
    if (!line_->write(byte)) {
      host_full_ = true;  // it said it could take one: asked again at the next look
      tx_queue_.push_front(byte);
      return;
    }
    wire_free_ns_ = now + c;
    return;
  }
  wire_free_ns_ = (wire_idle ? now : wire_free_ns_) + c;
  run_[run_count_++] = byte;
  uint64_t ahead = c > RUN_AHEAD_NS ? c : RUN_AHEAD_NS;
  tx_known_free_ = run_open_ && wire_free_ns_ - now <= ahead && run_count_ < UART_RUN_SIZE;
  if (tx_known_free_) return;
  run_open_ = false;
  flush_output();
}

[[gnu::hot]] void Uart::flush_output() {
  if (run_count_ == 0) return;
  size_t count = run_count_;
  run_count_ = 0;
  size_t taken = line_ != nullptr ? line_->write_bytes(run_.data(), count) : count;
  if (taken == count) return;
  // The line took less than it said it could: the rest waits for room,
  // and its time on the wire starts when it goes.
  host_full_ = true;
  tx_known_free_ = false;
  run_open_ = false;
  for (size_t i = count; i > taken; --i) tx_queue_.push_front(run_[i - 1]);
  uint64_t unsent = uint64_t(count - taken) * char_ns();
  wire_free_ns_ = wire_free_ns_ > unsent ? wire_free_ns_ - unsent : 0;
}

void Uart::push_output() {
  if (line_ == nullptr) {
    tx_queue_.clear();
    return;
  }
  while (!tx_queue_.empty() && holding_free()) {
    uint8_t byte = tx_queue_.front();
    tx_queue_.pop_front();
    transmit(byte);
  }
  flush_output();
}

void Uart::queue_byte(uint8_t byte) {
  if (line_ == nullptr) return;
  if (tx_queue_.size() < UART_TX_QUEUE_SIZE) tx_queue_.push_back(byte);
  push_output();
}

// The process waits for each step on the clock alone: nothing else the
// machine does can happen before the reset is over. An exit or a break
// requested meanwhile cuts it short.
void Uart::start_reset() {
  reset_started_ = true;
  if (reset_plan_->hook != nullptr) reset_plan_->hook->reset_begins();
  reset_playing_ = true;
  reset_step_ = 0;
  reset_next_ns_ = now_ns();
  for (;;) {
    play_reset();
    if (!reset_playing_) break;
    discard_input();
    if (stop_pending() || machine().clock == nullptr) {
      reset_step_ = reset_plan_->count;  // the lines go back to the program's
      reset_next_ns_ = 0;
      continue;
    }
    machine().clock->wait(nullptr, 0, nullptr, 0, reset_next_ns_);
  }
  // The time the reset took has passed for the program as well.
  machine().clock_seen_ns = now_ns();
}

// Plays the steps that are due. Each step holds from the moment it was set,
// so a late look never shortens a pulse.
void Uart::play_reset() {
  uint64_t now = now_ns();
  while (reset_playing_ && now >= reset_next_ns_) {
    if (reset_step_ == reset_plan_->count) {
      discard_input();
      reset_playing_ = false;
      line_->set_modem((mcr_ & MCR_DTR) != 0, (mcr_ & MCR_RTS) != 0);
      return;
    }
    const ResetStep& step = reset_plan_->steps[reset_step_++];
    line_->set_modem(step.dtr, step.rts);
    reset_next_ns_ = now + uint64_t(step.hold_ms) * 1'000'000;
  }
}

void Uart::discard_input() {
  uint8_t noise[64];
  while (line_->read(noise, sizeof noise) > 0) {
  }
}

[[gnu::hot]] bool Uart::service() {
  if (line_ == nullptr) return false;
  bool moved = false;
  if (!tx_queue_.empty()) {
    size_t before = tx_queue_.size();
    push_output();
    moved = tx_queue_.size() != before;
  }
  // A few reads at most: a line that hands back little at a time (a network
  // port whose server sends mostly commands) must not hold the machine here.
  for (int reads = 0; reads < READS_A_SERVICE && count_ < UART_FIFO_SIZE; ++reads) {
    size_t tail = (head_ + count_) % UART_FIFO_SIZE;
    size_t room = UART_FIFO_SIZE - count_;
    size_t contiguous = UART_FIFO_SIZE - tail;
    size_t want = room < contiguous ? room : contiguous;
    size_t got = line_->read(&fifo_[tail], want);
    if (got == 0) break;
    count_ += got;
    moved = true;
  }
  if (count_ == UART_FIFO_SIZE) line_may_hold_more_ = true;
  if (moved) {
    ++machine().events;
    update_irq_lines();
  }
  return moved;
}

[[gnu::hot]] uint8_t Uart::line_status() {
  uint8_t lsr = count_ > 0 ? LSR_DATA_READY : 0x00;
  if (tx_queue_.empty() && holding_free()) {
    lsr |= LSR_THRE;
    if (line_ == nullptr || blocked_ || machine().clock_seen_ns >= wire_free_ns_) lsr |= LSR_TEMT;
  }
  return lsr;
}

[[gnu::hot]] uint8_t Uart::read(uint8_t offset) {
  if (offset == 5) return line_status();  // by far the most read: ahead of the switch
  switch (offset) {
    case 0:
      if (lcr_ & LCR_DLAB) return divisor_low_;
      if (count_ > 0) {
        bool was_full = count_ == UART_FIFO_SIZE;
        last_received_ = fifo_[head_];
        head_ = (head_ + 1) % UART_FIFO_SIZE;
        --count_;
        ++machine().events;
        if (count_ == 0) update_irq_lines();
        if (was_full && line_ != nullptr) line_->tick(now_ns());
        // The FIFO filled up when it last took from the line, so the line
        // may hold more: once the program has emptied it, it is refilled
        // at the next call, as if the line had been serviced all along.
        if (count_ == 0 && line_may_hold_more_) {
          line_may_hold_more_ = false;
          devices_changed();
        }
      }
      return last_received_;
    case 1:
      return (lcr_ & LCR_DLAB) ? divisor_high_ : uint8_t(ier_ & 0x0F);
    case 2:
      return ((ier_ & 0x01) && count_ > 0) ? 0x04 : 0x01;
    case 3:
      return lcr_;
    case 4:
      return uint8_t(mcr_ & 0x1F);
    case 5:
      return line_status();
    case 6:
      return 0xB0;  // DCD, DSR and CTS: the far end is always there
    default:
      return scratch_;
  }
}

[[gnu::hot]] void Uart::write(uint8_t offset, uint8_t value) {
  switch (offset) {
    case 0:
      if (lcr_ & LCR_DLAB) {
        divisor_low_ = value;
        divisor_changed_ = true;
        return;
      }
      if (line_ == nullptr) return;  // a silent line: the byte vanishes
      if (tx_queue_.empty() && holding_free()) {
        transmit(value);
        return;
      }
      if (tx_queue_.size() < UART_TX_QUEUE_SIZE) tx_queue_.push_back(value);
      return;
    case 1:
      if (lcr_ & LCR_DLAB) {
        divisor_high_ = value;
        divisor_changed_ = true;
      } else {
        ier_ = uint8_t(value & 0x0F);
        update_irq_lines();
      }
      return;
    case 3: {
      bool latch_closed = (lcr_ & LCR_DLAB) && !(value & LCR_DLAB);
      lcr_ = value;
      if (latch_closed && divisor_changed_) {
        divisor_changed_ = false;
        uint32_t divisor = uint32_t(divisor_high_) << 8 | divisor_low_;
        if (divisor != 0) {
          speed_ = DIVISOR_CLOCK / divisor;
          if (line_ != nullptr) {
            line_->set_speed(speed_);
            // A line may hold the program here (a network port awaited
            // before the boot): that time has passed for the program too,
            // or the boot's first time-out would count it.
            machine().clock_seen_ns = now_ns();
          }
        }
      }
      return;
    }
    case 4: {
      uint8_t old = mcr_;
      mcr_ = uint8_t(value & 0x1F);
      update_irq_lines();
      bool lines_changed = ((old ^ mcr_) & (MCR_DTR | MCR_RTS)) != 0;
      if ((lines_changed || !modem_reported_) && line_ != nullptr) {
        modem_reported_ = true;
        line_->set_modem((mcr_ & MCR_DTR) != 0, (mcr_ & MCR_RTS) != 0);
      }
      if (line_ != nullptr && reset_plan_ != nullptr && !reset_started_ && (mcr_ & (MCR_DTR | MCR_RTS)) != 0)
        start_reset();
      return;
    }
    case 7:
      scratch_ = value;
      return;
    default:
      return;  // IIR and LSR take no writes
  }
}

[[gnu::hot]] Uart* uart_at(uint16_t base) {
  for (Uart& uart : machine().uarts) {
    if (uart.base() == base) return &uart;
  }
  return nullptr;
}

}  // namespace pc::model

using namespace pc::model;

namespace {

constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint16_t PIC_MASK = 0x21;
constexpr uint8_t PIC_EOI = 0x20;

Uart* uart_for_port(uint16_t port, uint8_t* offset) {
  Uart* uart = uart_at(uint16_t(port & ~7u));
  *offset = uint8_t(port & 7u);
  return uart;
}

// The non-specific end of interrupt: the highest-priority IRQ in service
// (the lowest number) is done.
void end_of_interrupt() {
  Machine& m = machine();
  for (int irq = 0; irq < 8; ++irq) {
    if (m.in_service & (1u << irq)) {
      m.in_service = uint8_t(m.in_service & ~(1u << irq));
      return;
    }
  }
}

}  // namespace

[[gnu::hot]] uint8_t port_in(uint16_t port) {
  uint8_t offset = 0;
  Uart* uart = uart_for_port(port, &offset);
  bool poll = uart != nullptr && (offset == 5 || offset == 2 || offset == 0);
  enter(poll ? Call::device_poll : Call::neutral);
  if (uart != nullptr) return uart->read(offset);
  if (port == PIC_MASK) return machine().pic_mask;
  return 0xFF;  // nothing on the bus
}

[[gnu::hot]] void port_out(uint16_t port, uint8_t value) {
  enter(Call::activity);
  Machine& m = machine();
  if (m.port_write_hook != nullptr) m.port_write_hook(port, value);
  uint8_t offset = 0;
  if (Uart* uart = uart_for_port(port, &offset)) {
    uart->write(offset, value);
  } else if (port == PIC_MASK) {
    m.pic_mask = value;
    interrupts_changed();
  } else if (port == PIC_COMMAND && value == PIC_EOI) {
    end_of_interrupt();
    interrupts_changed();
  }
}

// Counted with the next call, as an activity: no call of its own.
void note_work() { machine().calls.busy = true; }

[[gnu::hot]] void disable_interrupts() {
  enter(Call::neutral);
  machine().interrupts_enabled = false;
}

[[gnu::hot]] void enable_interrupts() {
  enter(Call::neutral);
  machine().interrupts_enabled = true;
  interrupts_changed();
}
