/*
 * Decides whether the command line is a question to the host itself and, if so, prints the answer.
 * answered() is the entry: it asks host_answer() which text is wanted, builds it and writes it to
 * standard output. When it returns false nothing has been printed, and the caller can go on to
 * parse the same arguments as the program's own.
 */
#include "platform/common/help_text.h"

#include <cstdio>
#include <cstring>

#include "startup/startup.h"

// TARVIK_VERSION is the project's version, given by the build.

namespace host {

HostAnswer host_answer(int argc, char** argv) {
  // Exactly one argument besides the program's name counts, so "--help" next to another option
  // gives none.
  if (argc != 2 || argv == nullptr || argv[1] == nullptr) return HostAnswer::none;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return HostAnswer::help;
  if (std::strcmp(argv[1], "--version") == 0) return HostAnswer::version;
  return HostAnswer::none;
}

std::string help_text(const char* device, const char* manual) {
  std::string text;
  // The usage comes in numbered parts, and the first null ends it.
  for (uint8_t part = 0; const char* usage = usage_text(part); ++part) text += usage;
  text += "\n"
          "Quote the options that have parentheses: tarvik 'B(57600)' 2 'S(run.scr)'\n"
          "Rates:";
  // The baud table's rates, so the list is the one the line takes.
  for (uint8_t index = 0; uint32_t rate = line_rate(index); ++index) {
    text += " " + std::to_string(rate);
    if (rate == line_default_rate()) text += " (default)";
  }
  text += "\n"
          "\n"
          "Environment:\n"
          "  TARVIK_COM1 .. TARVIK_COM4  the line of each port: a serial device\n"
          "                              (";
  // The caller's example device name goes inside the parentheses opened just above, so it should
  // be short enough for the line.
  text += device;
  text += "), rfc2217://host:port,\n"
          "                              tcp://host:port, or sim (the built-in board);\n"
          "                              with none set, COM1 is the built-in board\n"
          "  TARVIK                      the options, when the command line has none\n"
          "  TARVIK_RESET                the reset played on DTR and RTS before the boot,\n"
          "                              e.g. -dtr,100,dtr,200 (TARVIK_RESET2: COM2's own)\n"
          "  TARVIK_RESET_CMD            a command that resets the board before the boot\n"
          "  TARVIK_CAPTURE_TIME         ms or clock: each captured line gets its time\n"
          "  TARVIK_SIM_STATE            the file that keeps the built-in board's memory\n"
          "  TARVIK_TRACE                a file that gets every byte crossing the line\n"
          "\n"
          "Keys:\n"
          "  F1 (Alt-1)  leave           F2 (Alt-2)  send a text file\n"
          "  F3 (Alt-3)  capture to a file, or end the capture\n"
          "  Ctrl-S, Ctrl-Q  hold and release the display\n"
          "\n"
          "The manual: ";
  text += manual;
  text += "\n";
  return text;
}

bool answered(int argc, char** argv, const char* device, const char* manual) {
  HostAnswer answer = host_answer(argc, argv);
  if (answer == HostAnswer::none) return false;
  // none has already returned, so whatever is not help here is the version.
  std::string text = answer == HostAnswer::help ? help_text(device, manual) : version_text();
  std::fputs(text.c_str(), stdout);
  return true;
}

// TARVIK_VERSION has to expand to a string, as it is appended to one.
std::string version_text() { return std::string("tarvik ") + TARVIK_VERSION + "\n"; }

}  // namespace host
