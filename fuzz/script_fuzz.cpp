// Any script file run by the terminal loop, with a target that echoes every
// byte: timed texts, waits for a text, dnld and outp with any names (kept
// inside the sandbox), exit. The script's position never leaves its line
// buffer, the loop goes on after the script has ended, and "exit" leaves
// the program with the run's status, the vectors and the interrupt mask put
// back and XOFF sent last.
//
// Input: the script, then (after the first NUL byte) the text of the file
// "A" that a dnld line may name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_pc.h"
#include "serial/receive.h"
#include "serial/rx_state.h"
#include "startup/options.h"
#include "terminal/script.h"
#include "terminal/terminal.h"

namespace {

constexpr uint32_t RUN_TICKS = 5000;

void check_script_state() {
  fuzz::check(script_pos >= script_line && script_pos < script_line + SCRIPT_LINE_SIZE,
              "the script's position lies in its line");
  // What the step reads from its position on ends inside the buffer: at
  // the line's zero, or at the double quote that a sent r leaves behind
  // (which may stand on the zero's place for a turn).
  const char* end = script_line + SCRIPT_LINE_SIZE;
  const char* p = script_pos;
  while (p < end && *p != 0 && *p != '"') ++p;
  fuzz::check(p < end, "the text at the script's position ends inside its line");
  fuzz::check(rx_held() <= RX_RING_SIZE, "the ring holds no more than its room");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t script_size = end != nullptr ? size_t(end - data) : size;
  fuzz::clear_sandbox();
  fuzz::write_file("RUN.SCR", data, script_size);
  if (end != nullptr) fuzz::write_file("A", end + 1, size - script_size - 1);

  fuzz::fresh_pc();
  pctest::Peer& target = pctest::peer(1);
  target.on_byte = [&target](uint8_t b) { target.send(fuzz::Bytes{b}); };
  fuzz::open_line();
  std::strcpy(script_path, "RUN.SCR");
  script_requested = 1;

  uint64_t idle_before = fuzz::idle_turns();
  pctest::RunResult run = pctest::run([] { terminal_loop(); }, [&] {
    check_script_state();
    if (fuzz::idle_turns() == idle_before) return false;
    idle_before = fuzz::idle_turns();
    // Stop between turns once the script and any file it sends are done.
    return script_requested == 0 && send_active == 0;
  }, RUN_TICKS);
  check_script_state();
  target.on_byte = nullptr;
  // A file the script names that cannot be used (3) or a wait that timed
  // out (5) is all that can fail a run whose boot was not in it.
  fuzz::check(run_status == 0 || run_status == EXIT_CONFIG || run_status == EXIT_WAIT,
              "the run's status is 0, 3 or 5");
  fuzz::check(!script_waiting || script_requested, "a wait belongs to a running script");

  if (run.exited) {
    fuzz::check(run.status == run_verdict(), "the program ends with the run's status");
    fuzz::check(pctest::vector(0x0C) == nullptr && pctest::vector(0x23) == nullptr,
                "leaving puts the vectors back");
    fuzz::check((pctest::pic_mask() & 0x10) != 0, "leaving masks the UART's interrupt again");
    fuzz::check(fuzz::last_byte_sent(0x3F8) == 0x13, "leaving sends XOFF last");
  }
  return 0;
}
