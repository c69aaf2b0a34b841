// Whatever TARVIK_RESET holds: the sequence read from it never has more
// steps than the plan holds nor a hold longer than the pauses it took, and
// a text that is refused leaves no step to play and says why.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_pc.h"
#include "platform/common/board_reset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  pc::ResetPlan plan;
  std::string problem;
  bool read = host::parse_reset_sequence(text, &plan, &problem);
  fuzz::check(plan.count <= pc::RESET_STEPS_MAX, "the plan holds its steps");
  fuzz::check(read == problem.empty(), "a refused text says why, a read one says nothing");
  if (!read) fuzz::check(plan.count == 0, "a refused text leaves nothing to play");
  uint64_t total = 0;
  for (size_t i = 0; i < plan.count; i++) total += plan.steps[i].hold_ms;
  // Each pause is at most RESET_PAUSE_MAX_MS and takes at least two bytes
  // with its comma, so the holds add up to no more than that.
  fuzz::check(total <= uint64_t(host::RESET_PAUSE_MAX_MS) * (size / 2 + 1), "the holds come from the pauses given");
  return 0;
}
