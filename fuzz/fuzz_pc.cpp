// The shared fuzzing harness: a fresh modelled PC per input, the sandbox
// folder, and the checks.
#include "fuzz_pc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/screen.h"
#include "loader/errors.h"
#include "loader/monitor.h"
#include "loader/object_file.h"
#include "platform/model/backends.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "startup/options.h"
#include "startup/startup.h"
#include "terminal/script.h"
#include "terminal/terminal.h"

namespace fuzz {

namespace {

// Platform calls between the machine's full turns while fuzzing (the
// program's own cadence takes 256; 4 was slower than 16 again).
constexpr uint32_t FULL_TURN_CALLS = 16;

// mkdtemp replaces the X's in place, so it gets a writable copy with its own terminating zero.
std::string make_sandbox() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvik-fuzz-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (mkdtemp(buffer.data()) == nullptr) {
    std::perror("tarvik fuzz: mkdtemp");
    std::abort();
  }
  std::string path = buffer.data();
  // The folder goes when the fuzzing process ends normally.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(sandbox(), ignored);
  });
  return path;
}

}  // namespace

// The first call makes the folder and later ones return the same path. A plain static string would
// finish its construction after the exit handler was registered, and so be destroyed before that
// handler ran.
const std::string& sandbox() {
  // Never destroyed: the exit handler above still needs it.
  static const std::string* path = new std::string(make_sandbox());
  return *path;
}

std::string sandbox_path(const std::string& name) { return sandbox() + "/" + name; }

void write_file(const std::string& name, const uint8_t* data, size_t size) {
  // A new file in place of the old one: cutting a file that still has
  // unwritten pages down to nothing makes some file systems (ext4) write
  // them out first, a wait of milliseconds on every input.
  std::remove(sandbox_path(name).c_str());
  std::ofstream out(sandbox_path(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void write_file(const std::string& name, const std::string& text) {
  write_file(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string read_file(const std::string& name) {
  std::ifstream in(sandbox_path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void clear_sandbox() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox(), ignored)) {
    // A folder without owner rights could not be listed or emptied, so they are added before the
    // removal.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

void fresh_pc(const pctest::Config& config) {
  sandbox();
  pctest::Config fuzzing = config;
  // A program that waits for the transmitter or a reply polls a few
  // hundred times before the machine sees it idle and moves the virtual
  // clock on; every one of those polls finds the same, and they were most
  // of each input's time.
  if (fuzzing.full_turn_calls == 0) fuzzing.full_turn_calls = FULL_TURN_CALLS;
  pctest::reset(fuzzing);
  options_load_defaults();
  receive_load_defaults();
  keyboard_load_defaults();
  output_load_defaults();
  screen_load_defaults();
  errors_load_defaults();
  object_file_load_defaults();
  terminal_load_defaults();
  script_load_defaults();
  std::memset(packet_buffer, 0, sizeof packet_buffer);
}

void open_line(uint16_t baud) {
  screen_init();
  check(select_port() == 0, "COM1 is there");
  check(serial_open(baud) == 0, "the line opens");
  serial_install();
  break_install();
}

// Replays the recorded port writes in order. While bit 7 of the line control register is set, the
// data port takes the divisor's low byte, which is not a character: LCR 0x83, data 0x01, LCR 0x03,
// data 0x41 gives 0x41.
int last_byte_sent(uint16_t base) {
  const std::vector<pctest::PortWrite>& writes = pctest::port_writes();
  bool divisor_latch = false;
  int last = -1;
  for (const pctest::PortWrite& w : writes) {
    if (w.port == base + UART_LCR) divisor_latch = (w.value & 0x80) != 0;
    if (w.port == base + UART_DATA && !divisor_latch) last = w.value;
  }
  return last;
}

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "tarvik fuzz: check failed: %s\n", what);
  std::fflush(stderr);
  // Ends the process with SIGABRT, which a fuzzing engine reports as a crash of the current input.
  std::abort();
}

// There is always one piece more than there are delimiters: "a,,b" gives "a", "" and "b", and no
// data at all gives one empty piece.
std::vector<std::string> split(const uint8_t* data, size_t size, uint8_t delimiter) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == delimiter) {
      pieces.emplace_back();
    } else {
      pieces.back() += char(data[i]);
    }
  }
  return pieces;
}

void check_screen_state() {
  const ScreenState& s = screen_state;
  check(s.parse_state <= PARSE_ADDRESS_COLUMN, "the parser is in a known state");
  // last_row and last_col are indexes, not counts: 24 and 79 on an 80x25 screen. With them inside
  // the model, the next check bounds the cursor as well.
  check(s.last_row < pc::MAX_ROWS && s.last_col < pc::MAX_COLUMNS, "the screen fits the model");
  check(s.cursor_row <= s.last_row && s.cursor_col <= s.last_col, "the cursor is on the screen");
  check(pctest::cursor_row() >= 0 && pctest::cursor_row() < pc::MAX_ROWS &&
            pctest::cursor_column() >= 0 && pctest::cursor_column() < pc::MAX_COLUMNS,
        "the displayed cursor is inside the model");
}

}  // namespace fuzz
