// An in-process serial line to a LinkPeer, timed like a wire: each byte takes
// one character time (10 bits at the programmed speed), both ways at once.
// Towards the peer it behaves like a UART transmitter: a shift register and
// a holding register. From the peer, the next byte is asked for whenever the
// incoming wire is free, and can be read once its character time has ended.
// With a driver's buffer the line also keeps what is written beyond the
// holding register, as a serial driver does, and feeds the wire from it.
#include <deque>

#include "platform/model/machine.h"

namespace pc {

namespace {

constexpr uint32_t DEFAULT_SPEED = 9600;

uint64_t later(uint64_t a, uint64_t b) { return a > b ? a : b; }
uint64_t earlier(uint64_t a, uint64_t b) { return a < b ? a : b; }

class Link : public SerialBackend {
 public:
  Link(LinkPeer* peer, ClockBackend* clock, size_t driver_buffer)
      : peer_(peer), clock_(clock), driver_buffer_(driver_buffer) {
    peer_time_ = incoming_free_ = clock_->now_ns();
  }

  uint32_t caps() const override { return SERIAL_CAP_SPEED | SERIAL_CAP_MODEM; }

  void set_speed(uint32_t bits_per_second) override {
    if (bits_per_second == 0) return;
    advance(clock_->now_ns());
    speed_ = bits_per_second;
    peer_->on_line(speed_, dtr_, rts_);
  }

  void set_modem(bool dtr, bool rts) override {
    advance(clock_->now_ns());
    dtr_ = dtr;
    rts_ = rts;
    peer_->on_line(speed_, dtr_, rts_);
  }

  size_t read(uint8_t* buffer, size_t max) override {
    catch_up();
    size_t n = 0;
    while (n < max && !arrived_.empty()) {
      buffer[n++] = arrived_.front();
      arrived_.pop_front();
    }
    return n;
  }

  bool write(uint8_t byte) override {
    uint64_t now = clock_->now_ns();
    advance(now);
    touched_ = true;
    if (!shift_busy_) {
      start_shift(byte, now);
    } else if (!holding_full_) {
      holding_ = byte;
      holding_full_ = true;
    } else if (driver_.size() < driver_buffer_) {
      driver_.push_back(byte);
    } else {
      return false;
    }
    return true;
  }

  bool can_write() override {
    catch_up();
    return !holding_full_ || driver_.size() < driver_buffer_;
  }

  long output_queued() override {
    catch_up();
    return long(shift_busy_) + long(holding_full_) + long(driver_.size());
  }

  uint64_t next_event_ns() override {
    advance(clock_->now_ns());  // the peer is asked now, so its word is fresh
    uint64_t next = NEVER;
    if (shift_busy_) next = earlier(next, shift_end_);
    if (incoming_busy_) {
      next = earlier(next, incoming_end_);
    } else {
      next = earlier(next, asked_in_vain_ ? peer_wake() : peer_->next_event_ns());
    }
    return next;
  }

  const char* describe() override { return "simulated line"; }

 private:
  uint64_t character_ns() const { return pc::character_ns(speed_); }

  void start_shift(uint8_t byte, uint64_t at) {
    shift_byte_ = byte;
    shift_busy_ = true;
    shift_end_ = at + character_ns();
  }

  // When the peer, asked in vain, will have a byte: a time it names that
  // had already come when it was asked is stale.
  uint64_t peer_wake() {
    uint64_t wake = peer_->next_event_ns();
    return (wake > vain_at_ || wake != wake_at_vain_) ? wake : NEVER;
  }

  // Asked again and again at one moment (a program drawing while time
  // stands still), the line has nothing new to play.
  void catch_up() {
    uint64_t now = clock_->now_ns();
    if (now != played_to_ || touched_) advance(now);
  }

  void tell_peer(uint64_t at) { peer_time_ = later(peer_time_, at); }

  // Plays every event up to now in time order: bytes reaching the peer,
  // bytes arriving from it, and asking it for the next one.
  void advance(uint64_t now) {
    played_to_ = now;
    touched_ = false;
    bool asked_now = false;
    for (;;) {
      uint64_t tx_at = shift_busy_ ? shift_end_ : NEVER;
      uint64_t rx_at = incoming_busy_ ? incoming_end_ : NEVER;
      uint64_t ask_at = NEVER;
      if (!incoming_busy_) {
        if (!asked_in_vain_) {
          ask_at = later(incoming_free_, peer_time_);  // right after an event
        } else {
          // The peer says when it has something of its own; and it is
          // asked once more now, in case something came without a word.
          uint64_t wake = peer_wake();
          ask_at = wake == NEVER ? NEVER : later(wake, peer_time_);
          if (!asked_now) ask_at = earlier(ask_at, now);
        }
      }
      uint64_t at = earlier(earlier(tx_at, rx_at), ask_at);
      if (at == NEVER || at > now) return;
      if (at == tx_at) {
        tell_peer(at);
        shift_busy_ = false;
        peer_->on_byte(shift_byte_, at);
        if (holding_full_) {
          holding_full_ = false;
          start_shift(holding_, at);
          if (!driver_.empty()) {
            holding_ = driver_.front();
            holding_full_ = true;
            driver_.pop_front();
          }
        }
        asked_in_vain_ = false;  // the peer may answer now
      } else if (at == rx_at) {
        incoming_busy_ = false;
        incoming_free_ = at;
        arrived_.push_back(incoming_byte_);
        asked_in_vain_ = false;
      } else {
        tell_peer(at);
        if (at == now) asked_now = true;
        uint8_t byte = 0;
        if (peer_->next_byte(&byte, at)) {
          incoming_byte_ = byte;
          incoming_busy_ = true;
          incoming_end_ = at + character_ns();
        } else {
          asked_in_vain_ = true;
          vain_at_ = at;
          wake_at_vain_ = peer_->next_event_ns();
        }
      }
    }
  }

  LinkPeer* peer_;
  ClockBackend* clock_;
  size_t driver_buffer_;
  std::deque<uint8_t> driver_;  // written while the holding register was full
  uint32_t speed_ = DEFAULT_SPEED;
  bool dtr_ = false, rts_ = false;
  uint64_t peer_time_ = 0;  // the latest time the peer has been told of

  bool shift_busy_ = false;
  uint8_t shift_byte_ = 0;
  uint64_t shift_end_ = 0;
  bool holding_full_ = false;
  uint8_t holding_ = 0;

  bool incoming_busy_ = false;
  uint8_t incoming_byte_ = 0;
  uint64_t incoming_end_ = 0;
  uint64_t incoming_free_ = 0;
  uint64_t played_to_ = NEVER;  // advance has played every event up to here
  bool touched_ = true;         // the program changed the line since then
  bool asked_in_vain_ = false;  // the peer is first asked when the link is made
  uint64_t vain_at_ = 0;
  uint64_t wake_at_vain_ = NEVER;  // what the peer said when asked in vain
  std::deque<uint8_t> arrived_;
};

}  // namespace

SerialBackend* make_link(LinkPeer* peer, ClockBackend* clock, size_t driver_buffer) {
  return new Link(peer, clock, driver_buffer);
}

}  // namespace pc
