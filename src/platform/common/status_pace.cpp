/*
 * Times the status comparison: before the wait once 30 ms overdue, otherwise 2 ms into it or not
 * at all.
 */
#include "platform/common/status_pace.h"

namespace host {

uint64_t StatusPace::look_at(uint64_t now_ns, uint64_t deadline_ns) {
  if (due_since_ns_ == pc::NEVER) due_since_ns_ = now_ns;
  if (now_ns - due_since_ns_ >= LATEST_NS) return now_ns;
  if (deadline_ns != pc::NEVER && deadline_ns <= now_ns + SHORT_WAIT_NS) return pc::NEVER;
  return now_ns + SETTLE_NS;
}

}  // namespace host
