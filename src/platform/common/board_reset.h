// The reset of the board before the boot, as the environment sets it for
// each port: a sequence of DTR and RTS levels and pauses that the modelled
// UART plays on the line (TARVIK_RESETn, else TARVIK_RESET), and a command
// of the user's run just before it for boards reset by a relay, a hub's
// power or a GPIO (TARVIK_RESET_CMDn, else TARVIK_RESET_CMD), within
// TARVIK_RESET_TIMEOUT seconds. Shared by the Linux and Windows programs;
// each runs the command in its own way.
#ifndef TARVIK_PLATFORM_COMMON_BOARD_RESET_H
#define TARVIK_PLATFORM_COMMON_BOARD_RESET_H

#include <functional>
#include <string>

#include "platform/common/host_config.h"
#include "platform/model/backends.h"

namespace host {

// Items separated by commas, blanks ignored, letters in either case: "dtr"
// or "+dtr" sets DTR on, "-dtr" sets it off, the same for "rts", and a
// number holds the lines as they are for that many milliseconds. The
// lines start as the program raised them (both on) and are given back to
// it after the last item. False, with the reason, for a text that is no
// sequence (the plan is then empty).
bool parse_reset_sequence(const std::string& text, pc::ResetPlan* plan, std::string* problem);

constexpr unsigned RESET_PAUSE_MAX_MS = 10000;
constexpr unsigned RESET_COMMAND_TIMEOUT_S = 10;  // unless TARVIK_RESET_TIMEOUT says otherwise

// How a reset command ended: ok, or why not ("exit status 3: no such hub",
// "timed out after 10 s").
struct CommandOutcome {
  bool ok = false;
  std::string problem;
};
// Runs command line (the user's own, as a shell of the host takes it) with
// TARVIK_RESET_PORT (COMn) and TARVIK_RESET_DEVICE in its environment, its
// input empty and its output kept from the screen, and ends it (and what it
// started) once timeout_s have passed. Each host has its own.
CommandOutcome run_reset_command(const std::string& command, unsigned timeout_s, int com,
                                 const std::string& device);

class BoardReset : public pc::ResetHook {
 public:
  // What is wrong with the line for playing the sequence ("" when
  // nothing): asked when the reset begins.
  typedef std::function<std::string()> LinesProblem;
  // Says a problem of the reset on the status line or standard error.
  typedef void (*Say)(int com, const std::string& text);
  // Shows what the reset is doing while the boot waits for it ("" when
  // done), for a screen that is not drawn meanwhile; may be null.
  typedef void (*Busy)(int com, const std::string& text);

  // The reset the environment sets for COMn behind device; null when none is
  // set. A setting that cannot be used is said at once and not played.
  static BoardReset* from_environment(int com, const std::string& device, EnvLookup env,
                                      LinesProblem lines_problem, Say say, Busy busy = nullptr);

  const pc::ResetPlan* plan() const { return &plan_; }
  void reset_begins() override;

 private:
  BoardReset() = default;

  int com_ = 0;
  std::string device_;
  pc::ResetPlan plan_;
  std::string sequence_name_;  // the variable that gave it, for the messages
  std::string command_;
  unsigned timeout_s_ = RESET_COMMAND_TIMEOUT_S;
  LinesProblem lines_problem_;
  Say say_ = nullptr;
  Busy busy_ = nullptr;
};

}  // namespace host

#endif
