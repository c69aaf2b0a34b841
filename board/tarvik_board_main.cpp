// tarvik-board: the simulated target board on a pseudo-terminal. Prints the
// slave's path on the first line of its standard output, then serves
// whatever opens it, until SIGTERM (or SIGINT, SIGHUP) ends it.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pty_board.h"
#include "sim_board.h"

namespace {

// The handler and the main program share only this flag. It is volatile sig_atomic_t because a
// signal handler may portably write little else, and once it is 1 nothing here sets it back.
volatile std::sig_atomic_t stop_requested = 0;

void on_stop_signal(int) { stop_requested = 1; }

const char USAGE[] =
    "usage: tarvik-board [options]\n"
    "  --id N               identification byte (0x55; -1: none)\n"
    "  --state FILE         keep target memory and flash in FILE\n"
    "  --ignore-xoff        go on sending after XOFF\n"
    "  --nak-at N           refuse the Nth write_block after a reset\n"
    "  --nak-code C         its refusal code (3)\n"
    "  --nak-length L       its length byte (as the code needs)\n"
    "  --no-ram FIRST-LAST  addresses (hex) without RAM; may be repeated\n"
    "  --silent-after N     say nothing after N bytes received\n"
    "  --silent-after-sent N  say nothing after N bytes sent\n"
    "  --corrupt-greeting   garble the flash utilities' greeting\n"
    "  --no-pace            do not pace the bytes at the line speed\n"
    "  --line-rate          take the other side's bytes at the line speed too\n"
    "  --reply-delay MS     answer every byte MS milliseconds late\n"
    "  --log FILE           write every byte received to FILE\n"
    "  --modem-lines FIFO   take DTR and RTS from FIFO (lines: dtr on, dtr off,\n"
    "                       rts on, rts off); a drop of DTR resets the board\n"
    "                       and closing the pty no longer does\n"
    "  --path-file FILE     write the slave's path to FILE too\n";

// Base 0 lets the text choose its radix: 85 and 0x55 give the same number, while a leading 0 means
// octal, so 010 gives 8. errno is cleared first because strtoll sets it on overflow but never
// resets it. Empty text, trailing characters and overflow all fail, yet *value is overwritten even
// then, so callers must test the result before using it.
bool parse_long(const char* text, long long* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtoll(text, &end, 0);
  return errno == 0 && end != text && *end == 0;
}

// Both ends are read as hex with or without 0x, so 8000-80FF covers 0x8000 to 0x80FF, both
// included. Checking last against the 24-bit mask bounds first as well, since first may not exceed
// last. *range is left alone on failure.
bool parse_range(const char* text, board::AddressRange* range) {
  char* end = nullptr;
  unsigned long first = std::strtoul(text, &end, 16);
  if (end == text || *end != '-') return false;
  const char* second = end + 1;
  unsigned long last = std::strtoul(second, &end, 16);
  if (end == second || *end != 0 || last < first || last > board::ADDRESS_MASK) return false;
  *range = {uint32_t(first), uint32_t(last)};
  return true;
}

// What the command line decides: config goes to the simulated board, path_file is used by main
// itself, and the rest becomes the pseudo-terminal's options.
struct Options {
  board::BoardConfig config;
  bool pace = true;
  bool line_rate = false;
  std::string log_path;
  std::string path_file;
  std::string modem_lines;
};

// False after a message for a bad option.
bool parse_options(int argc, char** argv, Options* options) {
  board::BoardConfig& config = options->config;
  for (int i = 1; i < argc; i++) {
    std::string option = argv[i];
    // Takes the following argument as the option's value and steps i past it, so the loop does not
    // read it as an option. With no argument left, text stays null.
    auto value = [&](const char** text) {
      if (i + 1 >= argc) return false;
      *text = argv[++i];
      return true;
    };
    const char* text = nullptr;
    long long number = 0;
    board::AddressRange range{};
    // In this chain the name is compared first, so a value is consumed only by the option that
    // owns it. A value that fails its parse or range test matches no later name and falls through
    // to the final else.
    if (option == "--help" || option == "-h") {
      std::fputs(USAGE, stdout);
      std::exit(0);
    } else if (option == "--ignore-xoff") {
      config.ignore_xoff = true;
    } else if (option == "--corrupt-greeting") {
      config.corrupt_greeting = true;
    } else if (option == "--no-pace") {
      options->pace = false;
    } else if (option == "--line-rate") {
      options->line_rate = true;
    } else if (option == "--reply-delay" && value(&text) && parse_long(text, &number) && number >= 0 &&
               number <= 60000) {
      // The number is widened before multiplying, as the longest delay, 60000 ms, is
      // 60,000,000,000 ns and needs more than 32 bits.
      config.reply_delay_ns = uint64_t(number) * 1'000'000;
    } else if (option == "--id" && value(&text) && parse_long(text, &number) && number >= -1 && number <= 255) {
      config.id_byte = int(number);
    } else if (option == "--state" && value(&text)) {
      config.state_file = text;
    } else if (option == "--nak-at" && value(&text) && parse_long(text, &number) && number >= 0) {
      config.nak_at = unsigned(number);
    } else if (option == "--nak-code" && value(&text) && parse_long(text, &number) && number >= 0 && number <= 255) {
      config.nak_code = uint8_t(number);
    } else if (option == "--nak-length" && value(&text) && parse_long(text, &number) && number >= -1 &&
               number <= 255) {
      config.nak_length = int(number);
    } else if (option == "--no-ram" && value(&text) && parse_range(text, &range)) {
      // Ranges add up over repeated options, whereas a repeated single-valued option keeps its
      // last value.
      config.no_ram.push_back(range);
    } else if (option == "--silent-after" && value(&text) && parse_long(text, &number) && number >= -1) {
      config.silent_after_received = number;
    } else if (option == "--silent-after-sent" && value(&text) && parse_long(text, &number) && number >= -1) {
      config.silent_after_sent = number;
    } else if (option == "--log" && value(&text)) {
      options->log_path = text;
    } else if (option == "--modem-lines" && value(&text)) {
      options->modem_lines = text;
    } else if (option == "--path-file" && value(&text)) {
      options->path_file = text;
    } else {
      // text is still null when the value was missing; otherwise the message shows the rejected
      // value too.
      std::fprintf(stderr, "tarvik-board: bad option %s%s%s\n%s", option.c_str(), text ? " " : "",
                   text ? text : "", USAGE);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Status 2 means a bad command line; failures after this point give 1.
  if (!parse_options(argc, argv, &options)) return 2;

  // The stop signals stay blocked except while the board waits, so one
  // that comes while it works is taken at the next wait.
  sigset_t stop_signals, wait_mask;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  // Blocking comes before the handlers are installed, so a signal arriving in between stays
  // pending instead of killing the process. wait_mask receives the mask from before the block,
  // which run() needs for its waits.
  sigprocmask(SIG_BLOCK, &stop_signals, &wait_mask);
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // Writing to a pipe whose reader has gone then fails with an error instead of ending the process
  // before the state is saved.
  signal(SIGPIPE, SIG_IGN);

  board::PtyOptions pty_options;
  pty_options.pace = options.pace;
  pty_options.line_rate = options.line_rate;
  pty_options.modem_lines = options.modem_lines;
  if (!options.log_path.empty()) {
    pty_options.log = std::fopen(options.log_path.c_str(), "wb");
    if (!pty_options.log) {
      std::fprintf(stderr, "tarvik-board: cannot write %s: %s\n", options.log_path.c_str(), std::strerror(errno));
      return 1;
    }
  }

  board::SimBoard sim(options.config);
  if (!sim.state_problem().empty())
    std::fprintf(stderr, "tarvik-board: %s: %s, the board starts empty\n", options.config.state_file.c_str(),
                 sim.state_problem().c_str());
  board::PtyBoard pty(sim, pty_options);
  std::string slave, error;
  if (!pty.open(&slave, &error)) {
    std::fprintf(stderr, "tarvik-board: %s\n", error.c_str());
    return 1;
  }
  if (!options.path_file.empty()) {
    // The path is written beside its destination and renamed over it, so a process watching for
    // the file sees the whole path or none of it.
    std::string temporary = options.path_file + ".new";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    bool ok = f && std::fprintf(f, "%s\n", slave.c_str()) > 0;
    // fclose stands first in the expression so the file is closed even after a failed write. Its
    // result counts because buffered text may only reach the disk here.
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), options.path_file.c_str()) != 0) {
      std::fprintf(stderr, "tarvik-board: cannot write %s\n", options.path_file.c_str());
      return 1;
    }
  }
  std::printf("%s\n", slave.c_str());
  // Standard output into a pipe is fully buffered, so without the flush a parent waiting for the
  // path would get nothing while the board runs.
  std::fflush(stdout);

  pty.run(&stop_requested, &wait_mask);

  bool saved = sim.save();
  // The log is closed before the save result is examined, so both exits below leave it complete.
  if (pty_options.log) std::fclose(pty_options.log);
  if (!saved) {
    std::fprintf(stderr, "tarvik-board: cannot write %s\n", options.config.state_file.c_str());
    return 1;
  }
  return 0;
}
