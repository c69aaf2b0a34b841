// Assembling the modelled PC and the heart of its cooperative time: every
// platform call services the devices, delivers what is due (breaks, exit
// requests, interrupts) and, when the program only polls with nothing new,
// waits in the clock until something can happen.
#include <csignal>

#include <new>
#include <vector>

#include "platform/model/model.h"

namespace pc::model {

Machine the_machine;

namespace {

volatile std::sig_atomic_t break_requested = 0;
volatile std::sig_atomic_t exit_requested = 0;

constexpr uint16_t STANDARD_BASES[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t BREAK_VECTOR = 0x23;

constexpr uint64_t PRESENT_INTERVAL_NS = 30'000'000;
// The least time between two showings when the program goes idle: a flood
// whose source waits for XON leaves the program idle for a moment a
// thousand times a second, and showing the whole screen each time cost
// more than drawing what came. A screen drawn sooner is shown when the
// interval is up, if the program is still idle then.
constexpr uint64_t IDLE_PRESENT_GAP_NS = 5'000'000;

// Calls between two looks at the clock, and the time that must pass before
// the lines and keys are serviced again while the program is busy. A
// received byte costs the program about fifteen calls, so the clock is read
// about once in sixteen bytes. While the program is busy the lines are read
// about once a millisecond, in large batches (each read of a pty or tty
// costs the kernel a few microseconds, whatever it returns; read every
// 50 us under a flood they took a third of the program's time), and at once
// when the program has emptied a receive FIFO that the line filled. The
// FIFO holds far more than a millisecond of the fastest line, and keys wait
// at most that long while output is drawn. A program that polls with
// nothing new is serviced at once by the idle wait.
constexpr uint32_t SERVICE_CHECK_CALLS = 256;
constexpr uint64_t SERVICE_GRAIN_NS = 1'000'000;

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
  bool waiting = false;
  for (Uart& uart : m.uarts) {
    if (!uart.opened()) continue;
    uart.queue_byte(XOFF);
    waiting = !uart.flush_output() || waiting;
  }
  uint64_t give_up = now_ns() + LEAVING_WAIT_NS;
  while (waiting && m.clock != nullptr && now_ns() < give_up) {
    m.clock->wait(nullptr, 0, nullptr, 0, now_ns() + 1'000'000);
    m.clock_seen_ns = now_ns();  // the transmitter goes by the clock as the machine read it
    waiting = false;
    for (Uart& uart : m.uarts)
      if (uart.opened()) waiting = !uart.flush_output() || waiting;
  }
}

[[gnu::noinline]] void deliver_break_and_exit() {
  Machine& m = machine();
  if (m.handler_depth > 0) return;  // from the main line only
  if (exit_requested) {
    exit_requested = 0;
    leave_lines_with_xoff();
    dos_exit(0);
  }
  if (break_requested) {
    break_requested = 0;
    ++m.events;
    InterruptHandler handler = m.vectors[BREAK_VECTOR];
    if (handler == nullptr) dos_exit(0);  // DOS's own Ctrl-C handler ends the program
    call_handler(handler);
  }
}

uint64_t next_tick_ns() {
  Machine& m = machine();
  uint64_t now = now_ns() - m.clock_base_ns;
  return tick_time_ns(elapsed_ticks(now) + 1);
}

// Moves what the lines have into the UARTs; true when a byte moved.
bool take_from_lines() {
  bool moved = false;
  for (Uart& uart : machine().uarts) moved = uart.service() || moved;
  return moved;
}

void idle_wait() {
  Machine& m = machine();
  uint64_t deadline = NEVER;
  if (m.display != nullptr && m.screen.version != m.presented_version) {
    uint64_t due = m.last_present_ns + IDLE_PRESENT_GAP_NS;
    if (m.clock == nullptr || !m.presented_once || now_ns() >= due) {
      present_screen();
    } else {
      deadline = due;
    }
  }
  if (m.clock == nullptr) return;
  std::vector<int> read_fds, write_fds;
  for (Uart& uart : m.uarts) {
    SerialBackend* line = uart.line();
    if (line == nullptr) continue;
    int fd = (line->caps() & SERIAL_CAP_FD) ? line->poll_fd() : -1;
    if (fd >= 0 && uart.fifo_has_room()) read_fds.push_back(fd);
    uint64_t next = line->next_event_ns();
    if (next < deadline) deadline = next;
  }
  if (m.keys != nullptr) {
    bool room = m.keyboard.count < KEY_BUFFER_SIZE;
    if (room && m.keys->poll_fd() >= 0) read_fds.push_back(m.keys->poll_fd());
    uint64_t next = m.keys->next_event_ns();
    if (next < deadline) deadline = next;
  }
  if (m.display != nullptr && m.display->poll_fd() >= 0) read_fds.push_back(m.display->poll_fd());
  if (m.ticks_read_in_spell) {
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
  // a full line has room (its descriptor says so).
  for (Uart& uart : m.uarts) {
    SerialBackend* line = uart.line();
    if (line == nullptr) continue;
    uint64_t next = uart.transmitter_event_ns();
    if (next == 0) return;  // free now: the program looks before anything waits
    if (next < deadline) deadline = next;
    int fd = (line->caps() & SERIAL_CAP_FD) ? line->poll_fd() : -1;
    if (fd >= 0 && uart.waits_for_line_room()) write_fds.push_back(fd);
  }
  m.clock->wait(read_fds.data(), read_fds.size(), write_fds.data(), write_fds.size(), deadline);
}

void start_quiet_spell() {
  Machine& m = machine();
  m.quiet_device_polls = 0;
  m.quiet_other_polls = 0;
  m.ticks_read_in_spell = false;
}

// At every full turn: the clock is read, and the devices are serviced when
// it has moved on by the grain since they last were.
bool service_due() {
  Machine& m = machine();
  uint64_t now = now_ns();
  m.clock_seen_ns = now;
  if (!m.service_forced && now - m.last_service_ns < SERVICE_GRAIN_NS) return false;
  m.service_forced = false;
  m.last_service_ns = now;
  m.keys_due = true;
  return true;
}

}  // namespace


void devices_changed() {
  the_machine.service_forced = true;
  the_machine.fast_calls = 0;
}

void update_irq_lines() {
  uint8_t lines = 0;
  for (const Uart& uart : the_machine.uarts) {
    if (uart.interrupt_asserted()) lines = uint8_t(lines | (1u << uart.irq()));
  }
  the_machine.irq_lines = lines;
  interrupts_changed();
}

uint64_t now_ns() { return the_machine.clock != nullptr ? the_machine.clock->now_ns() : 0; }

void service_devices() {
  the_machine.clock_seen_ns = now_ns();
  for (Uart& uart : the_machine.uarts) uart.service();
}

void pull_keys() {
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
  Machine& m = the_machine;
  if (m.display == nullptr || m.screen.version == m.presented_version) return;
  m.presented_version = m.screen.version;
  m.last_present_ns = now_ns();
  m.presented_once = true;
  m.display->present(machine_screen());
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

// The rare turns of a platform call, kept out of its common path.
[[gnu::noinline]] void wait_while_quiet() {
  idle_wait();
  // A fresh spell: the tick boundary wakes the machine again only if the
  // program still reads the ticks after this wait.
  start_quiet_spell();
  service_devices();
  pull_keys();
}

void present_if_due() {
  Machine& m = the_machine;
  if (m.display == nullptr || m.screen.version == m.presented_version) return;
  if (m.clock_seen_ns - m.last_present_ns >= PRESENT_INTERVAL_NS) present_screen();
}

void enter_full() {
  Machine& m = the_machine;
  if (m.call_hook != nullptr) m.call_hook();
  if (service_due()) {
    for (Uart& uart : m.uarts) uart.service();  // the clock was read just now
  }
  if (take_batch(m)) wait_while_quiet();
  present_if_due();
  if (exit_requested || break_requested) deliver_break_and_exit();
  if (m.interrupts_enabled && (m.irq_lines & ~m.pic_mask & ~m.irq_running) != 0) deliver_interrupts();
  // A hook sees every call; an interrupt still deliverable (a handler that
  // left bytes) comes at the next call.
  m.fast_calls = m.call_hook != nullptr ? 0 : std::sig_atomic_t(SERVICE_CHECK_CALLS - 1);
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
  the_machine.~Machine();
  Machine& m = *new (&the_machine) Machine();
  m.config = config;
  for (size_t i = 0; i < 4; ++i) m.uarts[i].reset(STANDARD_BASES[i]);
  m.screen.set_mode(config.video_mode);
  if (config.rows > 0 && config.rows <= MAX_ROWS) m.screen.rows = config.rows;
  if (config.columns > 0 && config.columns <= MAX_COLUMNS) m.screen.columns = config.columns;
  m.start_tick = config.start_tick;
  break_requested = 0;
  exit_requested = 0;
}

void machine_set_clock(ClockBackend* clock) {
  the_machine.clock = clock;
  the_machine.clock_base_ns = clock != nullptr ? clock->now_ns() : 0;
  the_machine.clock_seen_ns = the_machine.clock_base_ns;
  the_machine.service_forced = true;
  the_machine.last_present_ns = the_machine.clock_base_ns;
}

void machine_set_serial(int com, uint16_t base, SerialBackend* line) {
  if (com < 1 || com > 4) return;
  Machine& m = the_machine;
  uint16_t& listed = m.com_table[size_t(com - 1)];
  if (line == nullptr) {
    // The port's UART goes silent.
    if (Uart* uart = uart_at(listed != 0 ? listed : STANDARD_BASES[com - 1])) uart->attach(nullptr);
    listed = 0;
    return;
  }
  listed = base;
  if (Uart* uart = uart_at(base)) uart->attach(line);
  devices_changed();
}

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
void machine_set_call_hook(CallHook hook) {
  the_machine.call_hook = hook;
  the_machine.fast_calls = 0;
}

void machine_raise_break() {
  break_requested = 1;
  the_machine.fast_calls = 0;
}
void machine_request_exit() {
  exit_requested = 1;
  the_machine.fast_calls = 0;
}

void machine_restore_devices() {
  Machine& m = the_machine;
  for (Uart& uart : m.uarts) {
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
