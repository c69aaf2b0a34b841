// Assembling the modelled PC and the full turn of a platform call: the run
// policy's turn (run/run_policy.h), then what is due on the PC itself
// (breaks, exit requests, interrupts).
#include <csignal>

#include <new>

#include "platform/model/model.h"

namespace pc::model {

// On a page of its own start: the fields that every call and turn reads, the
// UARTs' registers and the screen's version lie in its first page, and a key
// that wakes the machine touches that one page of it (model.h).
alignas(4096) Machine the_machine;

namespace {

constexpr uint16_t STANDARD_BASES[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t BREAK_VECTOR = 0x23;
constexpr uint32_t NO_POLICY_FAST_CALLS = 255;

// 1193182 / 65536 ticks a second: ticks = ns * 596591 / (32768 * 10^9).
constexpr uint64_t TICK_NUMERATOR = 596591;
constexpr uint64_t TICK_DENOMINATOR = 32768ull * 1'000'000'000ull;
constexpr uint64_t TICKS_PER_DAY = 0x1800B0;
__extension__ typedef unsigned __int128 Wide;

uint64_t elapsed_ticks(uint64_t ns) {
  return uint64_t(Wide(ns) * TICK_NUMERATOR / TICK_DENOMINATOR);
}

uint32_t ticks_of_day(uint32_t seconds_since_midnight) {
  return uint32_t(uint64_t(seconds_since_midnight) * 1193182 / 65536 % TICKS_PER_DAY);
}

// Calls a handler the way the CPU enters an interrupt: interrupts off while
// it runs unless it enables them, the flag restored by its return.
void call_handler(InterruptHandler handler) {
  Machine& m = machine();
  bool saved_flag = m.interrupts_enabled;
  m.interrupts_enabled = false;
  ++m.handler_depth;
  try {
    handler();
  } catch (...) {
    --m.handler_depth;
    m.interrupts_enabled = saved_flag;
    throw;
  }
  --m.handler_depth;
  m.interrupts_enabled = saved_flag;
}

// The 8259: an asserted, unmasked IRQ with no IRQ of equal or higher
// priority in service, and no handler of its own still running.
[[gnu::noinline]] void deliver_interrupts() {
  Machine& m = machine();
  for (int irq = 3; irq <= 4; ++irq) {
    if (!m.interrupts_enabled) return;
    uint8_t bit = uint8_t(1u << irq);
    if (m.pic_mask & bit) continue;
    if (m.in_service & uint8_t((bit << 1) - 1)) continue;
    if (m.irq_running & bit) continue;
    if (!(m.irq_lines & bit)) continue;
    InterruptHandler handler = m.vectors[size_t(0x08 + irq)];
    if (handler == nullptr) continue;
    m.in_service |= bit;
    m.irq_running |= bit;
    try {
      call_handler(handler);
    } catch (...) {
      // A run stopped inside the handler: the handler is abandoned as if it
      // had finished, so the next run still gets its interrupts.
      m.irq_running = uint8_t(m.irq_running & ~bit);
      m.in_service = uint8_t(m.in_service & ~bit);
      throw;
    }
    m.irq_running = uint8_t(m.irq_running & ~bit);
  }
}

constexpr uint8_t XOFF = 0x13;
constexpr uint64_t LEAVING_WAIT_NS = 100'000'000;

// A host request to end leaves the target as the program's own way out
// does: an XOFF on the line the program opened, so the target stops
// sending. The line may be slow to take it; the wait is short.
void leave_lines_with_xoff() {
  Machine& m = machine();
  m.clock_seen_ns = now_ns();
  bool waiting = false;
  for (Uart& uart : m.uarts) {
    if (!uart.opened()) continue;
    uart.queue_byte(XOFF);
    waiting = uart.tx_waiting() || waiting;
  }
  uint64_t give_up = now_ns() + LEAVING_WAIT_NS;
  while (waiting && m.clock != nullptr && now_ns() < give_up) {
    m.clock->wait(nullptr, 0, nullptr, 0, now_ns() + 1'000'000);
    service_devices();
    waiting = false;
    for (Uart& uart : m.uarts) waiting = (uart.opened() && uart.tx_waiting()) || waiting;
  }
}

void note_lined_uarts() {
  Machine& m = machine();
  m.lined_count = 0;
  for (Uart& uart : m.uarts)
    if (uart.line() != nullptr) m.lined[m.lined_count++] = &uart;
}

[[gnu::noinline]] void deliver_break_and_exit() {
  Machine& m = machine();
  if (m.handler_depth > 0) return;  // from the main line only
  if (m.exit_requested) {
    m.exit_requested = 0;
    leave_lines_with_xoff();
    dos_exit(0);
  }
  if (m.break_requested) {
    m.break_requested = 0;
    ++m.events;
    InterruptHandler handler = m.vectors[BREAK_VECTOR];
    if (handler == nullptr) dos_exit(0);  // DOS's own Ctrl-C handler ends the program
    call_handler(handler);
  }
}

}  // namespace


void devices_changed() {
  if (the_machine.policy != nullptr) the_machine.policy->devices_changed();
  the_machine.fast_calls = 0;
}

[[gnu::hot]] uint64_t next_tick_ns() {
  Machine& m = the_machine;
  uint64_t now = now_ns() - m.clock_base_ns;
  return tick_time_ns(elapsed_ticks(now) + 1);
}

[[gnu::hot]] void update_irq_lines() {
  uint8_t lines = 0;
  for (const Uart& uart : the_machine.uarts) {
    if (uart.interrupt_asserted()) lines = uint8_t(lines | (1u << uart.irq()));
  }
  the_machine.irq_lines = lines;
  interrupts_changed();
}

[[gnu::hot]] uint64_t now_ns() { return the_machine.clock != nullptr ? the_machine.clock->now_ns() : 0; }

bool stop_pending() { return the_machine.exit_requested != 0 || the_machine.break_requested != 0; }

[[gnu::hot]] void service_devices() {
  Machine& m = the_machine;
  m.clock_seen_ns = now_ns();
  for (size_t i = 0; i < m.lined_count; ++i) m.lined[i]->service();
}

[[gnu::hot]] void pull_keys() {
  Machine& m = the_machine;
  if (m.keys == nullptr) return;
  // Keys wait on the host side while the BIOS buffer is full, so a pasted
  // text longer than the buffer is not cut.
  Keystroke key{};
  while (m.keyboard.count < KEY_BUFFER_SIZE && m.keys->poll(&key.code, &key.shift_flags)) {
    m.keyboard.push(key);
  }
}

void present_screen() {
  if (the_machine.policy != nullptr) the_machine.policy->present_now();
}

uint64_t tick_time_ns(uint64_t ticks) {
  // The first moment at which elapsed_ticks reaches ticks.
  Wide scaled = Wide(ticks) * TICK_DENOMINATOR;
  uint64_t ns = uint64_t((scaled + TICK_NUMERATOR - 1) / TICK_NUMERATOR);
  return the_machine.clock_base_ns + ns;
}

uint32_t tick_count_now() {
  Machine& m = the_machine;
  uint64_t elapsed = elapsed_ticks(now_ns() - m.clock_base_ns);
  return uint32_t(m.start_tick + elapsed);
}

// The BIOS count as the timer interrupt keeps it: brought up to date with
// the clock as the machine last read it (every few calls, after every wait
// and every device service), so reading it costs no host clock.
uint32_t tick_count_seen() {
  Machine& m = the_machine;
  if (m.tick_seen_for_ns != m.clock_seen_ns || !m.tick_seen_valid) {
    m.tick_seen_for_ns = m.clock_seen_ns;
    m.tick_seen_valid = true;
    uint64_t since = m.clock_seen_ns > m.clock_base_ns ? m.clock_seen_ns - m.clock_base_ns : 0;
    m.tick_seen = uint32_t(m.start_tick + elapsed_ticks(since));
  }
  return m.tick_seen;
}

void set_port_write_hook(PortWriteHook hook) { the_machine.port_write_hook = hook; }

[[gnu::hot]] void enter_full() {
  Machine& m = the_machine;
  if (m.call_hook != nullptr) m.call_hook();
  for (size_t i = 0; i < m.lined_count; ++i) m.lined[i]->flush_output();  // a run the program has ended
  CallNotes calls = m.calls;
  m.calls = CallNotes();
  uint32_t fast_calls = NO_POLICY_FAST_CALLS;
  if (m.policy != nullptr) {
    fast_calls = m.policy->turn(calls);
  } else {
    // A bare machine (benchmarks of the screen alone) looks at its lines and
    // keys at every full turn and never waits.
    service_devices();
    m.keys_due = true;
  }
  // The handlers entered from here make fast calls, as the main line does:
  // left at 0, the count sent a handler's first call to a full turn of its
  // own, once for every byte received.
  m.fast_calls = std::sig_atomic_t(fast_calls);
  if (m.exit_requested || m.break_requested) deliver_break_and_exit();
  if (m.interrupts_enabled && (m.irq_lines & ~m.pic_mask & ~m.irq_running) != 0) deliver_interrupts();
  // An interrupt still deliverable (a handler that left bytes) comes at the
  // next call.
  interrupts_changed();
}

}  // namespace pc::model

namespace pc {

using namespace pc::model;

void machine_reset(const MachineConfig& config) {
  close_all_files();
  forget_file_losses();
  // Built afresh in place: a temporary of the whole machine (its screen and
  // UART buffers, some 40 KB) would stay in the program's stack for good.
  // Default-initialised, not value-initialised: every field has its
  // initialiser, and the receive FIFOs, which have none (a byte is written
  // before it is read), are left untouched, so that a UART no byte reaches
  // never costs its 4 KB.
  the_machine.~Machine();
  Machine& m = *new (&the_machine) Machine;
  m.config = config;
  for (size_t i = 0; i < 4; ++i) m.uarts[i].reset(STANDARD_BASES[i], m.uart_fifos[i].data());
  m.screen.set_mode(config.video_mode);
  if (config.rows > 0 && config.rows <= MAX_ROWS) m.screen.rows = config.rows;
  if (config.columns > 0 && config.columns <= MAX_COLUMNS) m.screen.columns = config.columns;
  m.start_tick = config.start_tick;
}

void machine_set_clock(ClockBackend* clock) {
  the_machine.clock = clock;
  the_machine.clock_base_ns = clock != nullptr ? clock->now_ns() : 0;
  the_machine.clock_seen_ns = the_machine.clock_base_ns;
  devices_changed();
}

void machine_set_run_policy(RunPolicy* policy) {
  the_machine.policy = policy;
  if (policy != nullptr) policy->start();
  devices_changed();
}

void machine_set_serial(int com, uint16_t base, SerialBackend* line) {
  if (com < 1 || com > 4) return;
  Machine& m = the_machine;
  uint16_t& listed = m.com_table[size_t(com - 1)];
  if (line == nullptr) {
    // The port's UART goes silent.
    if (Uart* uart = uart_at(listed != 0 ? listed : STANDARD_BASES[com - 1])) uart->attach(nullptr);
    listed = 0;
    note_lined_uarts();
    return;
  }
  listed = base;
  if (Uart* uart = uart_at(base)) uart->attach(line);
  note_lined_uarts();
  devices_changed();
}

void machine_set_reset(int com, const ResetPlan* plan) {
  if (com < 1 || com > 4) return;
  uint16_t listed = the_machine.com_table[size_t(com - 1)];
  if (Uart* uart = uart_at(listed != 0 ? listed : STANDARD_BASES[com - 1])) uart->set_reset(plan);
}

void machine_set_line_stamp(LineStamp* stamp) { the_machine.line_stamp = stamp; }

void machine_set_display(DisplayBackend* display) { the_machine.display = display; }
void machine_set_keys(KeyBackend* keys) {
  the_machine.keys = keys;
  devices_changed();
}
void machine_set_host(HostBackend* host) {
  the_machine.host = host;
  if (host != nullptr && the_machine.config.ticks_since_midnight)
    the_machine.start_tick = ticks_of_day(host->local_seconds_since_midnight());
}
void machine_set_call_hook(CallHook hook) { the_machine.call_hook = hook; }

void machine_raise_break() {
  the_machine.break_requested = 1;
  the_machine.fast_calls = 0;
}
void machine_request_exit() {
  the_machine.exit_requested = 1;
  the_machine.fast_calls = 0;
}

void machine_restore_devices() {
  Machine& m = the_machine;
  for (Uart& uart : m.uarts) {
    uart.flush_output();
    if (uart.line() != nullptr) uart.line()->restore();
  }
  if (m.display != nullptr) m.display->restore();
}

ScreenView machine_screen() {
  const Screen& s = the_machine.screen;
  return ScreenView{s.cells.data(), s.rows,         s.columns,   s.cursor_row,
                    s.cursor_column, s.cursor_start, s.cursor_end, s.version};
}

bool machine_line_blocked(int com) {
  if (com < 1 || com > 4) return false;
  Uart* uart = uart_at(the_machine.com_table[size_t(com - 1)]);
  return uart != nullptr && uart->line_blocked();
}

size_t machine_uart_pending(int com) {
  if (com < 1 || com > 4) return 0;
  Uart* uart = uart_at(the_machine.com_table[size_t(com - 1)]);
  return uart != nullptr ? uart->pending() : 0;
}

}  // namespace pc

using namespace pc::model;

uint16_t bios_com_base(uint8_t index) {
  enter(Call::neutral);
  return index < 4 ? machine().com_table[index] : 0;
}

uint32_t bios_ticks() {
  enter(Call::tick_poll);
  Machine& m = machine();
  uint32_t now = tick_count_seen();
  if (now != m.last_tick_read) {
    m.last_tick_read = now;
    ++m.events;
  }
  return now;
}
