// Starting the program on the modelled PC with a given command line, and
// reading back what start-up showed.
#ifndef TARVIK_TESTS_STARTUP_STARTUP_FIXTURE_H
#define TARVIK_TESTS_STARTUP_STARTUP_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "startup/options.h"
#include "startup/startup.h"

constexpr const char* DOS_PATH = "C:\\TOOLS\\TARVIK.EXE";

// An argument vector with storage of its own, the program's path first.
struct CommandLine {
  explicit CommandLine(std::vector<std::string> all) : words(std::move(all)) {
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
  }
  int argc() const { return int(words.size()); }
  std::vector<std::string> words;
  std::vector<char*> argv;
};

// Words shown in test names and messages: printable, quoted, blank-joined.
inline std::string describe_words(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += ' ';
    text += '\'';
    for (char c : word.substr(0, 40)) {
      text += (c >= ' ' && c < 0x7F) ? c : '?';
    }
    if (word.size() > 40) text += "...";
    text += '\'';
  }
  return text.empty() ? "(none)" : text;
}

// The program's path followed by the given arguments.
inline CommandLine with_args(const std::vector<std::string>& args) {
  std::vector<std::string> all{DOS_PATH};
  all.insert(all.end(), args.begin(), args.end());
  return CommandLine(all);
}

// The screen's rows, trailing blanks cut, trailing empty rows dropped.
inline std::string screen_text() {
  std::vector<std::string> rows;
  for (int row = 0; row < 25; row++) rows.push_back(pctest::row_text(row));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// The banner as it stands at the top of the screen.
constexpr const char* BANNER =
    "                           TARVIK-CONSOLE V1.44\n"
    "                        (C) TARVIK DEVELOPERS 2026\n"
    "\n";

// The usage text as the screen shows it.
constexpr const char* USAGE =
    "++++ ERROR: ILLEGAL SYNTAX\n"
    "++++ USAGE: TARVIK [ Controls ] <cr>\n"
    "\n"
    "  Controls:\n"
    "  ---------\n"
    "  1      specifies Serial Interface COM1:\n"
    "  2      specifies Serial Interface COM2:\n"
    "  3      specifies Serial Interface COM3:\n"
    "  4      specifies Serial Interface COM4:\n"
    "  BaudRate (bps)    transfer speed in bits per second\n"
    "  SCRIPT (Name)     scriptfile name to be executed\n"
    "\n"
    "Example:   >TARVIK BAUDRATE (2400) 2\n";

// The list of rates that follows a refused rate, as the screen shows it.
constexpr const char* RATE_LIST =
    "    USE ONE OF THE FOLLOWING VALUES:\n"
    "\n"
    "        300                600               1200\n"
    "       2400               4800               9600 (DEFAULT)\n"
    "      19200              38400              57600\n"
    "     115200\n";

// Runs the whole start-up until the receive interrupt is hooked
// (vector 0x0C for COM1, 0x0B for COM2), or until the program ends on its own.
inline pctest::RunResult start_program(CommandLine& line) {
  void* com1 = pctest::vector(0x0C);
  void* com2 = pctest::vector(0x0B);
  pctest::RunResult result =
      pctest::run([&line] { program_entry(line.argc(), line.argv.data()); },
                  [com1, com2] { return pctest::vector(0x0C) != com1 || pctest::vector(0x0B) != com2; });
  EXPECT_TRUE(result.exited || result.why == pctest::RunStopped::condition);
  return result;
}

// Runs only the option parser over the command line.
inline pctest::RunResult parse(CommandLine& line) {
  return pctest::run([&line] {
    store_arguments(line.argc(), line.argv.data());
    screen_init();
    parse_options();
  });
}

#endif
