// The modelled PC as tests drive it: virtual clock, scripted keys, a display
// that only counts, peers at the far end of timed links, and run().
#include "platform/testkit/pc_test.h"

#include <deque>
#include <map>
#include <memory>

#include "platform/common/system_host.h"
#include "platform/model/machine.h"
#include "platform/model/model.h"
#include "platform/run/cadence.h"

namespace pctest {

namespace {

using pc::NEVER;

// Time stands still until the machine waits; then it jumps to the deadline.
class VirtualClock : public pc::ClockBackend {
 public:
  uint64_t now_ns() override { return now_; }
  void wait(const pc::WaitHandle*, size_t, const pc::WaitHandle*, size_t, uint64_t deadline_ns) override;
  void advance_to(uint64_t t) {
    // A time already past is ignored, so the clock never runs backwards.
    if (t > now_) now_ = t;
  }

 private:
  uint64_t now_ = 0;
};

class CountingDisplay : public pc::DisplayBackend {
 public:
  void present(const pc::ScreenView&) override { ++presents; }
  void bell() override { ++bells; }
  void stdout_text(const char* text, size_t count) override { out.append(text, count); }
  int presents = 0;
  int bells = 0;
  std::string out;
};

// The host's files, with an environment of the test's own and an end that
// ends the run.
class TestHost : public host::SystemHost {
 public:
  const char* getenv(const char* name) override {
    auto found = env.find(name);
    return found != env.end() ? found->second.c_str() : nullptr;
  }
  // The exit travels up the program's stack as an exception to the catch in run, which reports the
  // status.
  [[noreturn]] void exit(int status) override { throw ProcessExit{status}; }
  // A full disk: once space bytes are written, a write comes up short and
  // the next fails, as write() does on a full file system.
  ptrdiff_t file_write(int handle, const uint8_t* data, size_t count) override {
    // With space at 100, a write of 60 leaves 40, the next 60 is cut to 40, and the one after that
    // fails with -1. A negative space passes writes through uncut.
    if (space < 0) return SystemHost::file_write(handle, data, count);
    if (space == 0) return -1;
    size_t allowed = count < size_t(space) ? count : size_t(space);
    ptrdiff_t written = SystemHost::file_write(handle, data, allowed);
    if (written > 0) space -= written;
    return written;
  }
  std::map<std::string, std::string> env;
  long long space = -1;  // unlimited
};

struct ScriptedKey {
  uint16_t keystroke;
  uint8_t shift_flags;
  uint64_t due_ns;
};

// Keys come in order, each once it is due, and only while the BIOS buffer
// has room: a script never types faster than the program can take.
class ScriptedKeys : public pc::KeyBackend {
 public:
  bool poll(uint16_t* keystroke, uint8_t* shift_flags) override;
  // A due key that finds the BIOS buffer full waits for the program to take
  // one; until then it is no event for the clock to wait for.
  uint64_t next_event_ns() override {
    if (queue.empty() || pc::model::machine().keyboard.count >= pc::model::KEY_BUFFER_SIZE) return NEVER;
    return queue.front().due_ns;
  }
  std::deque<ScriptedKey> queue;
};

// What one far end has queued and heard. ready_ns is NEVER exactly while to_send is empty; send
// and next_byte keep the two in step, because the link is told ready_ns as the peer's next event.
struct PeerState {
  std::deque<uint8_t> to_send;
  uint64_t ready_ns = NEVER;  // since when the first byte in to_send waits
  Bytes received;
  uint32_t speed = 9600;
  bool dtr = false, rts = false;
};

class PeerEnd : public pc::LinkPeer {
 public:
  explicit PeerEnd(int com) : com_(com) {}
  void on_byte(uint8_t byte, uint64_t now_ns) override;
  bool next_byte(uint8_t* byte, uint64_t now_ns) override;
  uint64_t next_event_ns() override;
  void on_line(uint32_t bits_per_second, bool dtr, bool rts) override;

 private:
  int com_;
};

// All that one test PC is made of. The machine is given the addresses of these members, so the kit
// lives on the heap and stays put until the next reset. The order of members matters: cadence
// takes the clock's address, and the links, declared after the peer ends they are given, are
// destroyed before them.
struct Kit {
  Config config;
  VirtualClock clock;
  pc::run::Cadence cadence{&clock};  // the program's own cadence, on virtual time
  CountingDisplay display;
  TestHost host;
  ScriptedKeys keys;
  std::array<Peer, 4> peers;
  std::array<PeerState, 4> peer_states;
  std::array<std::unique_ptr<PeerEnd>, 4> peer_ends;
  std::array<std::unique_ptr<pc::SerialBackend>, 4> links;
  std::vector<PortWrite> port_writes;
  // While a peer hears a byte, the time it arrived: what it sends in answer
  // is ready from then.
  uint64_t peer_event_ns = NEVER;
  // The run in progress.
  bool running = false;
  std::function<bool()> stop;
  uint64_t limit_ns = NEVER;
  bool limit_given = false;  // else limit_ns is only the safety limit
};

std::unique_ptr<Kit> kit;

// A run without a time limit that only ever waits for ticks is stopped
// after this much virtual time (four hours), so no test can spin forever.
constexpr uint64_t SAFETY_LIMIT_NS = 4ull * 3600 * 1'000'000'000ull;

// A test need not call reset first: without a kit, one is set up with the default configuration.
// Functions below that read only the model call this for that effect alone.
Kit& the_kit() {
  if (!kit) reset();
  return *kit;
}

PeerState& state_of(int com) { return the_kit().peer_states[size_t(com - 1)]; }

// Time jumps to the deadline unless the run ends first. With no deadline nothing could wake the
// machine, so the run stops as starved, unless the test gave a limit: then the clock goes to the
// limit and the run stops as time_limit. The safety limit does not count as given, so a program
// that waits for nothing is reported at once. With a limit of 1000, a deadline of 400 moves the
// clock to 400, and one of 1000 stops the run there.
void VirtualClock::wait(const pc::WaitHandle*, size_t, const pc::WaitHandle*, size_t, uint64_t deadline_ns) {
  Kit& k = the_kit();
  uint64_t limit = k.running ? k.limit_ns : NEVER;
  if (deadline_ns == NEVER && !(k.running && k.limit_given)) throw RunStopped{RunStopped::starved};
  if (limit != NEVER && deadline_ns >= limit) {
    advance_to(limit);
    throw RunStopped{RunStopped::time_limit};
  }
  advance_to(deadline_ns);
}

bool ScriptedKeys::poll(uint16_t* keystroke, uint8_t* shift_flags) {
  if (queue.empty() || queue.front().due_ns > the_kit().clock.now_ns()) return false;
  if (pc::model::machine().keyboard.count >= pc::model::KEY_BUFFER_SIZE) return false;
  *keystroke = queue.front().keystroke;
  *shift_flags = queue.front().shift_flags;
  queue.pop_front();
  return true;
}

void PeerEnd::on_byte(uint8_t byte, uint64_t now_ns) {
  Kit& k = the_kit();
  state_of(com_).received.push_back(byte);
  Peer& peer = k.peers[size_t(com_ - 1)];
  if (!peer.on_byte) return;
  k.peer_event_ns = now_ns;
  try {
    peer.on_byte(byte);
  } catch (...) {
    // The callback may throw, and a stamp left behind would give this old time to whatever is sent
    // later.
    k.peer_event_ns = NEVER;
    throw;
  }
  k.peer_event_ns = NEVER;
}

bool PeerEnd::next_byte(uint8_t* byte, uint64_t now_ns) {
  PeerState& s = state_of(com_);
  if (s.to_send.empty() || s.ready_ns > now_ns) return false;
  *byte = s.to_send.front();
  s.to_send.pop_front();
  // The bytes still queued count as ready from the moment this one was taken.
  s.ready_ns = s.to_send.empty() ? NEVER : now_ns;
  return true;
}

uint64_t PeerEnd::next_event_ns() { return state_of(com_).ready_ns; }

void PeerEnd::on_line(uint32_t bits_per_second, bool dtr, bool rts) {
  PeerState& s = state_of(com_);
  s.speed = bits_per_second;
  s.dtr = dtr;
  s.rts = rts;
}

// This is how a busy program that never waits is stopped: the exception unwinds through it to run.
// The stop condition is tested before the limit, so it wins when both hold. Outside a run the hook
// does nothing, and a test may make platform calls directly.
void call_hook() {
  Kit& k = the_kit();
  if (!k.running) return;
  if (k.stop && k.stop()) throw RunStopped{RunStopped::condition};
  if (k.limit_ns != NEVER && k.clock.now_ns() >= k.limit_ns) throw RunStopped{RunStopped::time_limit};
}

void record_port_write(uint16_t port, uint8_t value) {
  // Unlike the_kit, this sets up no kit: a write that comes while there is none is dropped.
  if (kit) kit->port_writes.push_back(PortWrite{port, value});
}

// The PC keystroke for an ASCII character on a US keyboard.
uint16_t keystroke_for(uint8_t c) {
  static constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  struct Symbol {
    char plain, shifted;
    uint8_t scan;
  };
  static constexpr Symbol symbols[] = {
      {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
      {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
      {'-', '_', 0x0C}, {'=', '+', 0x0D}, {'[', '{', 0x1A}, {']', '}', 0x1B}, {';', ':', 0x27},
      {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B}, {',', '<', 0x33}, {'.', '>', 0x34},
      {'/', '?', 0x35}, {' ', ' ', 0x39}};
  // Enter, Backspace and Tab must be picked out before the Ctrl-letter range below, which would
  // take them too: 0x08 would become 0x2308 instead of 0x0E08.
  switch (c) {
    case '\r':
    case '\n':
      return 0x1C0D;
    case 0x08:
      return 0x0E08;
    case 0x09:
      return 0x0F09;
    case 0x1B:
      return 0x011B;
    default:
      break;
  }
  // The cases of a letter share the high byte and differ in the low one: 'a' gives 0x1E61, 'A'
  // 0x1E41 and Ctrl-A 0x1E01.
  if (c >= 'a' && c <= 'z') return uint16_t(letters[c - 'a'] << 8 | c);
  if (c >= 'A' && c <= 'Z') return uint16_t(letters[c - 'A'] << 8 | c);
  if (c >= 1 && c <= 26) return uint16_t(letters[c - 1] << 8 | c);  // Ctrl-letter
  for (const Symbol& s : symbols) {
    if (c == uint8_t(s.plain) || c == uint8_t(s.shifted)) return uint16_t(s.scan << 8 | c);
  }
  return c;  // typed on the numeric pad with Alt: no scan code
}

// The virtual time of the nth tick boundary from now. Ticks are counted from the start tick: with
// 5 elapsed and n at 2 the result is the time of tick 7, less than two whole ticks away if the
// clock stands between boundaries.
uint64_t ns_after_ticks(uint32_t n) {
  if (n == 0) return the_kit().clock.now_ns();
  uint64_t now = the_kit().clock.now_ns();
  uint32_t elapsed = pc::model::tick_count_now() - pc::model::machine().start_tick;
  uint64_t due = pc::model::tick_time_ns(uint64_t(elapsed) + n);
  return due > now ? due : now;
}

}  // namespace

void reset(const Config& config) {
  // Files the last run left open are flushed through the kit's host: they
  // are closed while it still exists.
  if (kit) pc::model::close_all_files();
  kit.reset();
  // The kit must exist before the machine is wired to it: callbacks find it through the_kit, which
  // would start another reset if there were none.
  kit = std::make_unique<Kit>();
  Kit& k = *kit;
  k.config = config;
  pc::MachineConfig machine_config;
  machine_config.video_mode = config.video_mode;
  machine_config.rows = config.rows;
  machine_config.columns = config.columns;
  machine_config.start_tick = config.start_tick;
  pc::machine_reset(machine_config);
  pc::machine_set_clock(&k.clock);
  k.cadence.set_full_turn_calls(config.full_turn_calls);
  pc::machine_set_run_policy(&k.cadence);
  pc::machine_set_display(&k.display);
  pc::machine_set_keys(&k.keys);
  pc::machine_set_host(&k.host);
  pc::machine_set_call_hook(call_hook);
  pc::model::set_port_write_hook(record_port_write);
  for (int com = 1; com <= 4; ++com) {
    size_t i = size_t(com - 1);
    k.peers[i].index = com;
    k.peer_ends[i] = std::make_unique<PeerEnd>(com);
    // A port with base 0 gets no link, but its Peer has its number and state all the same, so peer
    // works for it too.
    if (config.com_base[i] != 0) {
      k.links[i].reset(pc::make_link(k.peer_ends[i].get(), &k.clock, config.driver_buffer));
      pc::machine_set_serial(com, config.com_base[i], k.links[i].get());
    }
  }
}

// Arms the stop condition and the limit, runs body, and disarms them. ProcessExit comes from
// TestHost::exit; RunStopped comes from call_hook or the clock's wait. The PC is not reset, so a
// second run goes on from the time the first one reached, and its limit counts from there.
RunResult run(const std::function<void()>& body, const std::function<bool()>& stop,
              uint32_t limit_ticks) {
  Kit& k = the_kit();
  RunResult result;
  bool interrupts_were_enabled = pc::model::machine().interrupts_enabled;
  k.running = true;
  k.stop = stop;
  k.limit_given = limit_ticks != 0;
  k.limit_ns = limit_ticks != 0 ? ns_after_ticks(limit_ticks) : k.clock.now_ns() + SAFETY_LIMIT_NS;
  try {
    body();
  } catch (const ProcessExit& exit) {
    result.exited = true;
    result.status = exit.status;
  } catch (const RunStopped& stopped) {
    result.stopped = true;
    result.why = stopped.why;
    // A run may stop between the program's CLI and STI.
    pc::model::machine().interrupts_enabled = interrupts_were_enabled;
  }
  k.running = false;
  k.stop = nullptr;
  k.limit_ns = NEVER;
  k.limit_given = false;
  return result;
}

// ---- Time -------------------------------------------------------------------------

uint32_t ticks() { return pc::model::tick_count_now(); }
uint64_t now_ns() { return the_kit().clock.now_ns(); }

// Moves time without running the program: no stop condition or limit is looked at here, and the
// devices are serviced once, at the new time.
void advance_ns(uint64_t ns) {
  Kit& k = the_kit();
  k.clock.advance_to(k.clock.now_ns() + ns);
  pc::model::service_devices();
}

void advance_ticks(uint32_t n) {
  Kit& k = the_kit();
  k.clock.advance_to(ns_after_ticks(n));
  pc::model::service_devices();
}

// ---- Serial -------------------------------------------------------------------------

void Peer::send(const Bytes& bytes) {
  PeerState& s = state_of(index);
  if (bytes.empty()) return;
  Kit& k = the_kit();
  // Bytes added behind others leave the stamp alone, since it dates the front of the queue.
  if (s.to_send.empty()) s.ready_ns = k.peer_event_ns != NEVER ? k.peer_event_ns : k.clock.now_ns();
  s.to_send.insert(s.to_send.end(), bytes.begin(), bytes.end());
  pc::model::devices_changed();
}

void Peer::send(const std::string& text) { send(Bytes(text.begin(), text.end())); }
const Bytes& Peer::received() const { return state_of(index).received; }
void Peer::clear_received() { state_of(index).received.clear(); }
uint32_t Peer::speed() const { return state_of(index).speed; }
bool Peer::dtr() const { return state_of(index).dtr; }
bool Peer::rts() const { return state_of(index).rts; }

Peer& peer(int com) {
  // A number out of range gives the peer of COM1, whereas attach_peer ignores such a number.
  if (com < 1 || com > 4) com = 1;
  return the_kit().peers[size_t(com - 1)];
}

// Connects far_end to the port in place of its scripted Peer, which then neither hears nor sends
// there. The caller keeps ownership of far_end, which must outlive the link. A port left out of
// the configuration gets its default base, such as 0x2E8 for COM4.
void attach_peer(int com, pc::LinkPeer* far_end) {
  if (com < 1 || com > 4) return;
  Kit& k = the_kit();
  size_t i = size_t(com - 1);
  uint16_t base = k.config.com_base[i] != 0 ? k.config.com_base[i] : uint16_t(com == 1   ? 0x3F8
                                                                              : com == 2 ? 0x2F8
                                                                              : com == 3 ? 0x3E8
                                                                                         : 0x2E8);
  std::unique_ptr<pc::SerialBackend> link(pc::make_link(far_end, &k.clock, k.config.driver_buffer));
  pc::machine_set_serial(com, base, link.get());
  // This comes last because it destroys the old link, which the machine uses until the new one is
  // set.
  k.links[i] = std::move(link);
}

const std::vector<PortWrite>& port_writes() { return the_kit().port_writes; }
void clear_port_writes() { the_kit().port_writes.clear(); }

size_t uart_pending(uint16_t base) {
  the_kit();
  // Bytes that are due by now get the chance to reach the UART before they are counted.
  pc::model::service_devices();
  pc::model::Uart* uart = pc::model::uart_at(base);
  return uart != nullptr ? uart->pending() : 0;
}

// ---- Keyboard ---------------------------------------------------------------------

void key(uint16_t keystroke, uint8_t shift_flags, uint32_t after_ticks) {
  // The due time is fixed at this call, but keys leave in the order queued: one due in 5 ticks
  // holds back one queued after it with 0.
  the_kit().keys.queue.push_back(ScriptedKey{keystroke, shift_flags, ns_after_ticks(after_ticks)});
  pc::model::devices_changed();
}

void type(const std::string& text) {
  for (char c : text) {
    uint8_t code = uint8_t(c);
    // Only the codes that keystroke_for treats as Ctrl-letters carry 0x04. Backspace, Tab, LF and
    // CR have keys of their own and carry no flag, nor do capitals.
    uint8_t flags = (code >= 1 && code <= 26 && code != 0x08 && code != 0x09 && code != 0x0A &&
                     code != 0x0D)
                        ? 0x04
                        : 0x00;
    key(keystroke_for(code), flags);
  }
}

void set_shift_flags(uint8_t flags) {
  the_kit();
  pc::model::machine().keyboard.shift_flags = flags;
}

// Keys not yet due count as well as those the program has still to read.
size_t keys_waiting() { return the_kit().keys.queue.size() + pc::model::machine().keyboard.count; }

void raise_break() {
  the_kit();
  pc::machine_raise_break();
}

// ---- Screen -------------------------------------------------------------------------

namespace {
const pc::Cell* cell(int row, int column) {
  the_kit();
  pc::ScreenView view = pc::machine_screen();
  // The bounds are those of the whole cell array, not of the current mode, and rows lie
  // MAX_COLUMNS apart however many columns are shown.
  if (row < 0 || row >= pc::MAX_ROWS || column < 0 || column >= pc::MAX_COLUMNS) return nullptr;
  return &view.cells[size_t(row) * pc::MAX_COLUMNS + size_t(column)];
}
}  // namespace

uint8_t cell_char(int row, int column) {
  const pc::Cell* c = cell(row, column);
  return c != nullptr ? c->character : 0;
}

uint8_t cell_attr(int row, int column) {
  const pc::Cell* c = cell(row, column);
  return c != nullptr ? c->attribute : 0;
}

std::string row_text(int row) {
  the_kit();
  pc::ScreenView view = pc::machine_screen();
  std::string text;
  if (row < 0 || row >= view.rows) return text;
  for (int column = 0; column < view.columns; ++column) text += char(cell_char(row, column));
  // Trailing spaces are dropped; a row of nothing but spaces has no last character to find and
  // comes back empty.
  size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// The comma makes sure that a kit exists before the machine is read, here and in the functions
// like it below.
int cursor_row() { return (the_kit(), pc::machine_screen().cursor_row); }
int cursor_column() { return (the_kit(), pc::machine_screen().cursor_column); }
uint8_t cursor_start() { return (the_kit(), pc::machine_screen().cursor_start); }
uint8_t cursor_end() { return (the_kit(), pc::machine_screen().cursor_end); }
uint8_t video_mode() { return (the_kit(), pc::model::machine().screen.mode); }

void set_video_mode_behind_program(uint8_t mode) {
  the_kit();
  pc::model::machine().screen.set_mode(mode);
}

int bells() { return the_kit().display.bells; }
int presents() { return the_kit().display.presents; }
std::string stdout_text() { return the_kit().display.out; }

// ---- Environment and interrupts ---------------------------------------------------

void set_env(const std::string& name, const std::string& value) {
  the_kit().host.env[name] = value;
}

// The figure replaces whatever room was left and counts down from here; a negative one lifts the
// limit.
void disk_space(long long bytes) { the_kit().host.space = bytes; }

void unset_env(const std::string& name) {
  the_kit().host.env.erase(name);
}

void* vector(uint8_t number) {
  return reinterpret_cast<void*>(the_kit(), pc::model::machine().vectors[number]);
}

uint8_t pic_mask() { return (the_kit(), pc::model::machine().pic_mask); }

}  // namespace pctest
