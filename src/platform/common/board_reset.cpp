/*
 * Turns the environment's reset settings into a plan of line levels, and does the work due when a
 * reset begins. from_environment picks the settings for the port and has parse_reset_sequence fill
 * the plan, whose hook points back to the same object. Through that hook reset_begins runs the
 * command first and then empties the plan if the line cannot play it. Problems go out through say_
 * and do not stop the other parts.
 */
#include "platform/common/board_reset.h"

#include <cctype>
#include <cstdlib>

namespace host {

namespace {

// Drops blanks inside the text as well as around it, so "- DTR" becomes "-dtr".
std::string trimmed_lower(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t') out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool all_digits(const std::string& text) {
  // At most six digits, so the strtoul calls that follow cannot overflow.
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The numbered variable of the port, else the one for every port.
const char* port_setting(EnvLookup env, const std::string& name, int com, std::string* used) {
  // Being set is enough: if env gives an empty text for TARVIK_RESET2, port 2 has no sequence,
  // whatever TARVIK_RESET holds.
  std::string numbered = name + std::to_string(com);
  if (const char* value = env(numbered.c_str())) {
    *used = numbered;
    return value;
  }
  *used = name;
  return env(name.c_str());
}

// Empties the plan so that the steps already made are not played as a cut-off sequence.
bool too_long(pc::ResetPlan* plan, std::string* problem) {
  *problem = "more than " + std::to_string(pc::RESET_STEPS_MAX) + " steps";
  *plan = pc::ResetPlan();
  return false;
}

}  // namespace

// Level items only change dtr and rts; a pause turns them into a step. "-dtr,100,dtr,50" gives two
// steps: DTR off and RTS on for 100 ms, then both on for 50 ms.
bool parse_reset_sequence(const std::string& text, pc::ResetPlan* plan, std::string* problem) {
  *plan = pc::ResetPlan();
  bool dtr = true, rts = true;
  bool pending = false;  // levels set since the last step was made
  // The added comma closes the last item, so the loop needs no special case for it.
  std::string rest = text + ",";
  size_t start = 0;
  auto add_step = [&](uint32_t hold_ms) {
    if (plan->count == pc::RESET_STEPS_MAX) return false;
    plan->steps[plan->count++] = {dtr, rts, hold_ms};
    pending = false;
    return true;
  };
  for (size_t comma = rest.find(','); comma != std::string::npos; comma = rest.find(',', start)) {
    std::string item = trimmed_lower(rest.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) continue;
    bool on = item[0] != '-';
    std::string name = item[0] == '-' || item[0] == '+' ? item.substr(1) : item;
    if (name == "dtr" || name == "rts") {
      (name == "dtr" ? dtr : rts) = on;
      pending = true;
      continue;
    }
    // Tests item, not name, so a signed number such as "-50" is refused.
    if (!all_digits(item) || std::strtoul(item.c_str(), nullptr, 10) > RESET_PAUSE_MAX_MS) {
      *problem = "'" + item + "' is not dtr, -dtr, rts, -rts or a pause of up to " +
                 std::to_string(RESET_PAUSE_MAX_MS) + " ms";
      *plan = pc::ResetPlan();
      return false;
    }
    uint32_t ms = uint32_t(std::strtoul(item.c_str(), nullptr, 10));
    // A pause after a pause lengthens it; one at the start holds the lines
    // as the program raised them.
    if (!pending && plan->count > 0) {
      // The limit holds for each item, not the sum: "10000,10000" makes one step of 20000 ms.
      plan->steps[plan->count - 1].hold_ms += ms;
      continue;
    }
    if (!add_step(ms)) return too_long(plan, problem);
  }
  // Levels after the last pause still need a step of their own, with no hold time.
  if (pending && !add_step(0)) return too_long(plan, problem);
  return true;
}

// The caller gets an object made with new. It must live as long as its plan is in use, since
// plan() and the hook both point into it.
BoardReset* BoardReset::from_environment(int com, const std::string& device, EnvLookup env,
                                         LinesProblem lines_problem, Say say, Busy busy) {
  std::string sequence_name, command_name;
  const char* sequence = port_setting(env, "TARVIK_RESET", com, &sequence_name);
  const char* command = port_setting(env, "TARVIK_RESET_CMD", com, &command_name);
  bool has_sequence = sequence != nullptr && !trimmed_lower(sequence).empty();
  bool has_command = command != nullptr && *command != '\0';
  if (!has_sequence && !has_command) return nullptr;

  BoardReset* reset = new BoardReset();
  reset->com_ = com;
  reset->device_ = device;
  reset->sequence_name_ = sequence_name;
  reset->lines_problem_ = lines_problem;
  reset->say_ = say;
  reset->busy_ = busy;
  std::string prefix = "COM" + std::to_string(com) + " ";
  if (has_sequence) {
    std::string problem;
    // A refused sequence leaves the plan empty, but the object is still made, so a command can
    // run.
    if (!parse_reset_sequence(sequence, &reset->plan_, &problem))
      say(com, prefix + sequence_name + ": " + problem + "; the board is not reset");
  }
  if (has_command) reset->command_ = command;
  if (const char* timeout = env("TARVIK_RESET_TIMEOUT")) {
    std::string text = trimmed_lower(timeout);
    // Text that is not a number becomes 0, which falls outside the range and keeps the default.
    unsigned long seconds = all_digits(text) ? std::strtoul(text.c_str(), nullptr, 10) : 0;
    if (seconds >= 1 && seconds <= 600)
      reset->timeout_s_ = unsigned(seconds);
    else
      say(com, prefix + "TARVIK_RESET_TIMEOUT: '" + std::string(timeout) + "' is not 1 to 600 seconds; " +
                   std::to_string(RESET_COMMAND_TIMEOUT_S) + " s it is");
  }
  // Set after the parsing, which replaces the whole plan and would lose the hook.
  reset->plan_.hook = reset;
  return reset;
}

void BoardReset::reset_begins() {
  std::string prefix = "COM" + std::to_string(com_) + " ";
  if (!command_.empty()) {
    if (busy_) busy_(com_, prefix + "resetting the board: TARVIK_RESET_CMD (up to " + std::to_string(timeout_s_) + " s)");
    CommandOutcome outcome = run_reset_command(command_, timeout_s_, com_, device_);
    if (busy_) busy_(com_, "");
    if (!outcome.ok) say_(com_, prefix + "reset command: " + outcome.problem);
  }
  if (plan_.count == 0) return;
  // Asked after the command has ended, so the answer fits the line as the command left it.
  std::string problem = lines_problem_ ? lines_problem_() : std::string();
  if (!problem.empty()) {
    say_(com_, prefix + sequence_name_ + " not played: " + problem + "; reset the board by hand");
    plan_.count = 0;
  }
}

}  // namespace host
