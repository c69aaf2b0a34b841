// The command line and the TARVIK environment string through the whole
// of setup_line: joining, the tokenizer, the option table, the numbers and
// the line errors. Usage and number errors end through dos_exit (a
// ProcessExit here) with the usage status, line errors with the line's;
// whatever ends leaves the settings in their ranges.
//
// Input: a flag byte, then NUL-separated words. Flag bit 0: no arguments,
// the first word is the TARVIK string (bit 1: TARVIK is not set at all).
// Bit 2: the first word (after the TARVIK string) is the program's path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/screen.h"
#include "fuzz_pc.h"
#include "serial/line.h"
#include "startup/command_line.h"
#include "startup/options.h"
#include "startup/startup.h"

namespace {

constexpr const char* PROGRAM_PATH = "/opt/tarvik/bin/tarvik";

// Text that draws nothing (control bytes, escape pairs) makes only
// keyboard polls while it is printed, which the modelled PC takes for an
// idle program: the print then waits for the next key. A user at the
// keyboard ends such a wait; any other wait is a finding.
void keys_now_and_then() {
  for (uint32_t i = 1; i <= 200; ++i) pctest::key(0x2D78, 0, i);  // x, one a tick
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t flags = data[0];
  std::vector<std::string> words = fuzz::split(data + 1, size - 1, 0);

  fuzz::fresh_pc();
  bool from_environment = (flags & 1) != 0;
  size_t next = 0;
  if (from_environment) {
    if ((flags & 2) == 0) pctest::set_env("TARVIK", words[next]);
    next++;
  }
  std::string path = PROGRAM_PATH;
  if ((flags & 4) != 0 && next < words.size()) path = words[next++];

  std::vector<std::string> arguments{path};
  if (!from_environment) {
    for (; next < words.size(); ++next) arguments.push_back(words[next]);
  }
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  screen_init();
  store_arguments(int(arguments.size()), argv.data());
  keys_now_and_then();
  pctest::RunResult result = pctest::run([] { setup_line(); }, nullptr, 300);

  fuzz::check(!result.stopped, "the option parser ends without waiting");
  fuzz::check(!result.exited || result.status == EXIT_USAGE || result.status == EXIT_LINE,
              "every end has the usage or the line status");
  fuzz::check(com_port >= 1 && com_port <= 4, "the COM line is 1 to 4");
  fuzz::check(token_len <= token_limit && token_len < sizeof token, "the token fits its buffer");
  fuzz::check(std::memchr(program_dir, 0, sizeof program_dir) != nullptr, "program_dir is ended");
  fuzz::check(std::memchr(script_path, 0, sizeof script_path) != nullptr, "script_path is ended");
  if (!result.exited) {
    // setup_line came back: the line is open at a rate of the table.
    bool known = false;
    for (const BaudEntry* e = baud_table(); e->rate != 0; ++e) known = known || e->rate == baud_rate;
    fuzz::check(known, "an open line runs at a rate of the baud table");
    fuzz::check(com_port == 1 || com_port == 2, "an open line is COM1 or COM2");
    if (script_requested) {
      size_t length = std::strlen(script_path);
      fuzz::check(length >= 1 && length <= 80, "a script path has 1 to 80 characters");
    }
  }
  return 0;
}
