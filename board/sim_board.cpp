#include "sim_board.h"

#include "bootstrap_loader.h"
#include "board_state_file.h"
#include "byte_queue.h"
#include "flash_utilities.h"
#include "monitor.h"

namespace board {

namespace {

constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;

// Line noise: every third character with bit 7 set.
std::string garbled(std::string text) {
  for (size_t i = 2; i < text.size(); i += 3) text[i] = char(uint8_t(text[i]) | 0x80);
  return text;
}

}  // namespace

struct SimBoard::State {
  explicit State(const BoardConfig& c)
      : config(c), loader(c.id_byte, out), monitor(memory.ram, config, out), utilities(memory, out) {
    memory.ram.set_no_ram(config.no_ram);
    if (!config.state_file.empty()) load_board_state(config.state_file, &memory, &state_problem);
    // A file that is no board's state is left as it is: the board keeps its
    // memory for this run only.
    if (!state_problem.empty()) config.state_file.clear();
  }

  std::string state_problem;  // why the state file was not read ("" when it was, or is new)
  BoardConfig config;
  BoardMemory memory;
  ByteQueue out;
  BootstrapLoader loader;
  Monitor monitor;
  FlashUtilities utilities;

  Stage stage = Stage::bootstrap;
  bool held = false;  // by the host's XOFF
  long long received = 0;  // since the last reset
  long long sent = 0;
  bool silenced = false;
  uint64_t reply_at_ns = 0;  // what the last byte received made the board say waits until then
  uint32_t speed = 0;
  bool dtr = false;
  // Memory the monitor wrote and the state file does not hold yet. A load
  // writes a block at a time; the image is saved once the program starts,
  // the board resets or it is put away, not for every block (each save
  // writes the whole memory, and a 64 KiB load would write it 257 times).
  bool ram_unsaved = false;

  void save() {
    ram_unsaved = false;
    if (!config.state_file.empty()) save_board_state(config.state_file, memory);
  }
  void save_if_unsaved() {
    if (ram_unsaved) save();
  }

  // Runs the flash utilities at address if memory holds them; else the
  // processor runs into whatever is there and says nothing more.
  void start_program(uint32_t address) {
    std::string greeting, prompt;
    if (!find_utilities(memory.ram, address, &greeting, &prompt)) {
      save_if_unsaved();
      stage = Stage::halted;
      return;
    }
    stage = Stage::utilities;
    if (memory.started_at != address) {
      memory.started_at = address;
      ram_unsaved = true;
    }
    save_if_unsaved();
    utilities.start(config.corrupt_greeting ? garbled(greeting) : greeting, prompt);
  }

  void take_in_bootstrap(uint8_t byte) {
    switch (loader.take(byte)) {
      case BootstrapLoader::Event::monitor_up:
        stage = Stage::monitor;
        break;
      case BootstrapLoader::Event::running:
        // The loader says the program runs already: it runs the one that
        // last started, if memory still holds it.
        if (memory.started_at != NOT_STARTED) start_program(memory.started_at);
        break;
      case BootstrapLoader::Event::none:
        break;
    }
  }

  void take_in_monitor(uint8_t byte, uint64_t now_ns) {
    monitor.take(byte, now_ns);
    if (monitor.memory_changed) {
      monitor.memory_changed = false;
      ram_unsaved = true;
    }
    uint32_t address = 0;
    if (monitor.take_start(&address)) start_program(address);
  }

  void take_in_utilities(uint8_t byte) {
    if (byte == XOFF || byte == XON) {
      if (!config.ignore_xoff) held = byte == XOFF;
      return;
    }
    utilities.take(byte);
    if (utilities.flash_changed) {
      utilities.flash_changed = false;
      save();
    }
  }
};

SimBoard::SimBoard(const BoardConfig& config) : state_(new State(config)) {}

SimBoard::~SimBoard() {
  state_->save();
  delete state_;
}

void SimBoard::on_byte(uint8_t byte, uint64_t now_ns) {
  State& s = *state_;
  s.received++;
  if (s.config.silent_after_received >= 0 && s.received > s.config.silent_after_received) {
    s.silenced = true;
    s.out.clear();
  }
  if (s.silenced) return;
  size_t before = s.out.size();
  switch (s.stage) {
    case Stage::bootstrap:
      s.take_in_bootstrap(byte);
      break;
    case Stage::monitor:
      s.take_in_monitor(byte, now_ns);
      break;
    case Stage::utilities:
      s.take_in_utilities(byte);
      break;
    case Stage::halted:
      break;
  }
  if (s.config.reply_delay_ns != 0 && before == 0 && !s.out.empty()) s.reply_at_ns = now_ns + s.config.reply_delay_ns;
}

bool SimBoard::next_byte(uint8_t* byte, uint64_t now_ns) {
  State& s = *state_;
  if (s.silenced || now_ns < s.reply_at_ns) return false;
  s.reply_at_ns = 0;  // its time has come
  if (s.config.silent_after_sent >= 0 && s.sent >= s.config.silent_after_sent) return false;
  if (s.stage == Stage::utilities) {
    if (s.held) return false;
    s.utilities.refill();
  }
  if (s.out.empty()) return false;
  *byte = s.out.take();
  s.sent++;
  return true;
}

// The board speaks only in answer to what it receives, and a late answer
// when its time has come.
uint64_t SimBoard::next_event_ns() {
  const State& s = *state_;
  return !s.out.empty() && s.reply_at_ns != 0 ? s.reply_at_ns : pc::NEVER;
}

void SimBoard::on_line(uint32_t bits_per_second, bool dtr, bool) {
  State& s = *state_;
  s.speed = bits_per_second;
  bool dropped = s.dtr && !dtr;
  s.dtr = dtr;
  if (dropped) reset();
}

void SimBoard::reset() {
  State& s = *state_;
  s.save_if_unsaved();
  s.stage = Stage::bootstrap;
  s.loader.reset();
  s.monitor.reset();
  s.utilities.stop();
  s.out.clear();
  s.held = false;
  s.received = 0;
  s.sent = 0;
  s.silenced = false;
}

bool SimBoard::save() {
  State& s = *state_;
  return s.config.state_file.empty() || save_board_state(s.config.state_file, s.memory);
}

SimBoard::Stage SimBoard::stage() const { return state_->stage; }

const std::string& SimBoard::state_problem() const { return state_->state_problem; }
bool SimBoard::held() const { return state_->held; }
uint8_t SimBoard::memory_at(uint32_t address) const { return state_->memory.ram.read(address); }
uint32_t SimBoard::line_speed() const { return state_->speed; }
std::vector<std::string> SimBoard::flash_lines() const { return state_->memory.flash.lines(); }

}  // namespace board
