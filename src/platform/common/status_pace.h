// When the host compares its status line with what the program is doing.
// Building the status text afresh costs more than a typed key's whole way
// to the line, and the moment just before the process sleeps after sending
// a key is the moment in which the key's byte goes on to whoever reads the
// line, often on the same processor. So the comparison is not made on the
// way into a wait that has just followed a wake-up: it is made within that
// wait, once it has lasted a moment, if nothing has ended it by then. A
// wait that ends by itself soon (a tick, a character time, a screen to
// show) is never split for it: no wake-up is added to a machine that wakes
// on time anyway. After a while the comparison is made before the wait
// regardless, so that a busy program's status stays current.
#ifndef TARVIK_PLATFORM_COMMON_STATUS_PACE_H
#define TARVIK_PLATFORM_COMMON_STATUS_PACE_H

#include <cstdint>

#include "platform/model/backends.h"

namespace host {

class StatusPace {
 public:
  // How long a wait goes on before the status is compared within it.
  static constexpr uint64_t SETTLE_NS = 2'000'000;
  // A wait that ends by itself within this is not split: the status is
  // compared in a later one.
  static constexpr uint64_t SHORT_WAIT_NS = 100'000'000;
  // The status is compared before a wait once it has waited this long.
  static constexpr uint64_t LATEST_NS = 30'000'000;

  // Before a wait that lasts until deadline_ns (pc::NEVER: until
  // something comes): the moment at which the status is to be compared:
  // now_ns (before the wait), a moment within the wait, or pc::NEVER (not
  // in this wait).
  uint64_t look_at(uint64_t now_ns, uint64_t deadline_ns);
  // The status has been compared.
  void looked() { due_since_ns_ = pc::NEVER; }

 private:
  // Since when the program has run without the status compared: from the
  // first wait after the last comparison (every wait follows a run).
  uint64_t due_since_ns_ = pc::NEVER;
};

}  // namespace host

#endif
