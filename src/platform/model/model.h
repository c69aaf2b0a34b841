// The inside of the modelled PC: its devices and their state. Shared by the
// model's own files and by the test kit, which inspects the devices; the
// program never sees this file.
#ifndef TARVIK_PLATFORM_MODEL_MODEL_H
#define TARVIK_PLATFORM_MODEL_MODEL_H

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/model/backends.h"
#include "platform/model/machine.h"
#include "platform/platform.h"
#include "platform/run/run_policy.h"

namespace pc::model {

// ---- 8250 UART ---------------------------------------------------------------

constexpr size_t UART_FIFO_SIZE = 4096;   // bytes the model takes from the line
constexpr size_t UART_TX_QUEUE_SIZE = 256;
constexpr size_t UART_RUN_SIZE = 32;      // bytes the transmitter hands the line at once, at most

class Uart {
 public:
  // fifo: the UART_FIFO_SIZE bytes of its receive FIFO, which the machine
  // keeps apart from the registers (Machine).
  void reset(uint16_t base, uint8_t* fifo);
  void attach(SerialBackend* line) {
    line_ = line;
    tx_known_free_ = true;  // nothing written to it yet
    tx_asked_ns_ = NEVER;
    host_stuck_since_ns_ = NEVER;
    blocked_ = false;
    run_open_ = false;
    run_count_ = 0;
  }
  SerialBackend* line() const { return line_; }
  // Played once, when the program first raises DTR or RTS.
  void set_reset(const ResetPlan* plan) { reset_plan_ = plan; }
  uint16_t base() const { return base_; }
  int irq() const { return (base_ == 0x3F8 || base_ == 0x3E8) ? 4 : 3; }

  uint8_t read(uint8_t offset);
  void write(uint8_t offset, uint8_t value);
  // Moves what has arrived into the receive FIFO and pushes queued output
  // to the line; true when a byte moved.
  bool service();

  bool interrupt_asserted() const { return (ier_ & 0x01) && count_ > 0 && (mcr_ & 0x08); }
  size_t pending() const { return count_; }
  bool fifo_has_room() const { return count_ < UART_FIFO_SIZE; }
  // The program has set a speed: the line is in its use.
  bool opened() const { return speed_ != 0 && line_ != nullptr; }
  // Queues a byte as the transmitter would take it and pushes what is
  // queued to the line as far as it takes it now (tx_waiting: what is left).
  void queue_byte(uint8_t byte);
  bool tx_waiting() const { return !tx_queue_.empty(); }
  uint32_t speed() const { return speed_; }
  // When the transmitter may free up by itself (its character time ends,
  // the host's queue should have drained, or the line counts as blocked);
  // NEVER while it is free, 0 when it has just been found free.
  uint64_t transmitter_event_ns();
  // The transmitter waits for the host's line to take a byte at all: the
  // idle wait watches the line's descriptor for room.
  bool waits_for_line_room() const { return !tx_known_free_ && host_full_; }
  // The line has taken nothing for so long that its far end has stopped:
  // what the program sends is dropped until it takes a byte again.
  bool line_blocked() const { return blocked_; }
  uint64_t bytes_dropped() const { return dropped_; }
  // Hands the line what the transmitter has taken and not yet given it.
  void flush_output();

 private:
  uint8_t line_status();
  bool holding_free();
  bool host_takes_byte(uint64_t now);
  uint64_t transmitter_due_ns() const;
  void transmit(uint8_t byte);
  void push_output();
  uint64_t char_ns() const;
  void start_reset();
  void play_reset();
  void discard_input();

  uint16_t base_ = 0;
  SerialBackend* line_ = nullptr;
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scratch_ = 0;
  uint8_t divisor_low_ = 0, divisor_high_ = 0;
  bool divisor_changed_ = false;
  bool modem_reported_ = false;
  uint32_t speed_ = 0;  // 0 until a divisor is programmed
  size_t head_ = 0, count_ = 0;
  uint8_t last_received_ = 0;
  bool line_may_hold_more_ = false;  // the FIFO was filled to the brim

  // The transmitter (the rule is in uart.cpp).
  uint64_t wire_free_ns_ = 0;  // when the modelled wire has sent every byte given it
  // The holding register was found free and nothing was written since:
  // only a write makes it busy, so the status register need not look again.
  bool tx_known_free_ = false;
  uint64_t tx_asked_ns_ = NEVER;       // the clock when it was last found busy
  uint64_t host_retry_ns_ = 0;         // when to ask the host's queue again
  uint64_t host_stuck_since_ns_ = NEVER;  // since when the host has sent nothing
  long host_held_ = -1;                // what the host held when last asked
  uint64_t host_backoff_ns_ = 0;       // the time between two askings
  bool host_full_ = false;             // it took no byte at all when last asked
  bool blocked_ = false;
  uint64_t dropped_ = 0;
  // A run of bytes the transmitter has taken while the wire was busy,
  // handed to the line in one write (the rule is in uart.cpp).
  bool run_open_ = false;
  size_t run_count_ = 0;
  std::deque<uint8_t> tx_queue_;  // written while the holding register was full

  // The reset of the board (backends.h).
  const ResetPlan* reset_plan_ = nullptr;
  bool reset_started_ = false;
  bool reset_playing_ = false;
  size_t reset_step_ = 0;
  uint64_t reset_next_ns_ = 0;  // when the next step is due

  // The buffer last: the state that every turn reads stays together, in
  // a line or two, ahead of it.
  std::array<uint8_t, UART_RUN_SIZE> run_{};
  uint8_t* fifo_ = nullptr;
};

// ---- Text screen -------------------------------------------------------------

struct Screen {
  int rows = 25, columns = 80;
  int cursor_row = 0, cursor_column = 0;
  uint8_t cursor_start = 6, cursor_end = 7;
  uint8_t mode = 3;
  uint64_t version = 1;  // every turn compares it: ahead of the cells
  std::array<Cell, MAX_ROWS * MAX_COLUMNS> cells{};

  Cell& at(int row, int column) { return cells[size_t(row) * MAX_COLUMNS + size_t(column)]; }
  void set_mode(uint8_t mode_number);  // the BIOS mode set: blank page, home, default shape
  void blank(int top, int left, int bottom, int right, uint8_t attribute);
  enum class Scroll { up, down };  // the window's rows move towards its top, or its bottom
  void scroll(Scroll direction, int lines, uint8_t attribute, int top, int left, int bottom, int right);
  void teletype(uint8_t character);  // BEL is left to the caller
  void changed() { ++version; }
};

// ---- Keyboard ----------------------------------------------------------------

constexpr size_t KEY_BUFFER_SIZE = 16;

struct Keystroke {
  uint16_t code;
  uint8_t shift_flags;
};

struct Keyboard {
  std::array<Keystroke, KEY_BUFFER_SIZE> buffer{};
  size_t head = 0, count = 0;
  uint8_t shift_flags = 0;
  void push(const Keystroke& key);  // a full buffer drops it and rings the bell
  Keystroke pop();
};

// ---- The machine ---------------------------------------------------------------

typedef void (*PortWriteHook)(uint16_t port, uint8_t value);

struct Machine {
  MachineConfig config;
  ClockBackend* clock = nullptr;
  DisplayBackend* display = nullptr;
  KeyBackend* keys = nullptr;
  HostBackend* host = nullptr;
  LineStamp* line_stamp = nullptr;
  RunPolicy* policy = nullptr;
  CallHook call_hook = nullptr;
  PortWriteHook port_write_hook = nullptr;

  std::array<uint16_t, 4> com_table{};
  // The UARTs with a line behind them, in order: only they have anything to
  // service, hand on or wait for, and the others' registers (a page of
  // memory each) are left untouched by every turn.
  std::array<Uart*, 4> lined{};
  size_t lined_count = 0;

  // 8259 and the CPU's interrupt flag.
  uint8_t pic_mask = 0xFF;
  uint8_t in_service = 0;   // one bit per IRQ
  uint8_t irq_running = 0;  // handlers on the call stack now, one bit per IRQ
  uint8_t irq_lines = 0;    // IRQs a UART asserts now, one bit per IRQ
  bool interrupts_enabled = true;
  int handler_depth = 0;

  Keyboard keyboard;

  // Ticks.
  uint64_t clock_base_ns = 0;
  uint32_t start_tick = 0;

  // Every change the program could see counts here: the run policy's idle
  // detection compares it between its turns.
  uint64_t events = 0;
  uint32_t last_tick_read = 0;
  // The calls since the last full turn (see note_call).
  CallNotes calls;

  // Calls left before a platform call takes the full turn again (the call
  // hook, the run policy's turn, breaks, exit requests and interrupts); 0
  // sends the next call there. Anything that needs the full turn sooner (an
  // interrupt that became deliverable, a break, a device change) sets it to
  // 0. Written by the signal handlers too.
  volatile std::sig_atomic_t fast_calls = 0;
  // A break (Ctrl-Break, SIGINT) and a request to end (SIGTERM, a lost
  // terminal), delivered at the next full turn. Written by the signal
  // handlers.
  volatile std::sig_atomic_t break_requested = 0;
  volatile std::sig_atomic_t exit_requested = 0;
  bool keys_due = true;        // the key status looks at the keyboard backend (the policy sets it)
  uint64_t clock_seen_ns = 0;  // the clock as the machine last read it
  uint32_t tick_seen = 0;      // the tick count at clock_seen_ns
  uint64_t tick_seen_for_ns = 0;
  bool tick_seen_valid = false;

  // The large parts last: the fields that every call and turn reads stay
  // together ahead of them, with the UARTs' registers and the screen's
  // version (ahead of its cells), in the machine's first page.
  std::array<Uart, 4> uarts;  // at 0x3F8, 0x2F8, 0x3E8, 0x2E8
  Screen screen;
  std::array<InterruptHandler, 256> vectors{};
  std::array<std::array<uint8_t, UART_FIFO_SIZE>, 4> uart_fifos;  // no initialiser: see machine_reset
};

extern Machine the_machine;
inline Machine& machine() { return the_machine; }

// How a platform call counts for idle detection.
enum class Call {
  device_poll,  // LSR, IIR, RBR, keystroke status: asks a device whether anything came
  tick_poll,    // the tick count
  neutral,      // changes and reveals nothing new (CLI, STI, reading a vector)
  activity,     // the program does something
};

// The common path of a platform call only notes what kind of call it was;
// the run policy folds the notes into its idle detection at the full turn.
inline void note_call(Machine& m, Call kind) {
  switch (kind) {
    case Call::activity:
      m.calls.busy = true;
      break;
    case Call::device_poll:
      ++m.calls.device_polls;
      break;
    case Call::tick_poll:
      m.calls.ticks = true;
      ++m.calls.other_polls;
      break;
    case Call::neutral:
      ++m.calls.other_polls;
      break;
  }
}

// The full turn of a platform call: the call hook, the run policy's turn
// (device service, the idle wait, the display), breaks, exit requests and
// interrupts. It, and what a typed key passes through from the wait to the
// line's write (the wait, the key backend, the UART, the device), are
// marked hot: the compiler places them together, so that a process woken
// after a long sleep, with its caches and page tables taken by others,
// touches a few pages of code on the way, not a dozen.
[[gnu::hot]] void enter_full();

// At the start of every platform call. Most calls only count themselves;
// every few calls, and whenever something is due, the full turn runs.
[[gnu::always_inline]] inline void enter(Call kind) {
  Machine& m = the_machine;
  note_call(m, kind);
  std::sig_atomic_t left = m.fast_calls;
  if (__builtin_expect(left <= 0, 0)) {
    enter_full();
    return;
  }
  m.fast_calls = left - 1;
}

// An interrupt may have become deliverable (a UART line, the mask, an end
// of interrupt, STI): the next call takes the full turn if one is.
inline void interrupts_changed() {
  Machine& m = the_machine;
  if (m.interrupts_enabled && (m.irq_lines & ~m.pic_mask & ~m.irq_running) != 0) m.fast_calls = 0;
}
// Moves bytes between the lines and the UARTs (no interrupts delivered).
void service_devices();
void pull_keys();
uint64_t now_ns();
// The next tick boundary after the clock's now.
uint64_t next_tick_ns();

Uart* uart_at(uint16_t base);
// Recomputes irq_lines; called whenever a UART's interrupt condition may
// have changed (its IER, MCR or receive count), so that a platform call
// needs no look at the UARTs to know that no interrupt is due.
void update_irq_lines();
// Something the devices' backends could act on has changed without time
// passing (an emptied receive FIFO whose line may hold more, a new line or
// keyboard, a key or a byte queued by a test): the next platform call
// services them.
void devices_changed();
// A break or an exit has been requested and not yet delivered.
bool stop_pending();
uint32_t tick_count_now();
uint32_t tick_count_seen();
// Monotonic time at which the tick count has grown by elapsed ticks from the
// machine's start.
uint64_t tick_time_ns(uint64_t elapsed_ticks);
void set_port_write_hook(PortWriteHook hook);
void close_all_files();
void forget_file_losses();
// Shows the screen now if it changed (through the run policy).
void present_screen();

}  // namespace pc::model

#endif
