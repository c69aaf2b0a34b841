// The program's run policy: the one cadence the program runs by, on the
// host's clock and on the test kit's virtual clock alike.
#ifndef TARVIK_PLATFORM_RUN_CADENCE_H
#define TARVIK_PLATFORM_RUN_CADENCE_H

#include "platform/model/backends.h"
#include "platform/run/run_policy.h"

namespace pc::run {

// Polls with nothing new before the machine waits. Device polls (a UART
// status, the keyboard status) settle fast; a loop that only reads the tick
// count or makes neutral calls (CLI, STI) may be doing its own work, such as
// emptying its ring, so it gets far more.
constexpr int QUIET_DEVICE_POLLS = 8;
constexpr int QUIET_OTHER_POLLS = 65536;

class Cadence : public RunPolicy {
 public:
  explicit Cadence(ClockBackend* clock);
  void start() override;
  uint32_t turn(const CallNotes& calls) override;
  void devices_changed() override { service_forced_ = true; }
  void present_now() override { present(); }
  // Calls between two full turns (0: the program's own, 256). Only a
  // machine on virtual time, where polling moves no clock, may look sooner.
  void set_full_turn_calls(uint32_t calls);

 private:
  bool service_due();
  bool quiet(const CallNotes& calls);
  void start_quiet_spell();
  void wait_while_quiet();
  void idle_wait();
  void present();
  void present_if_due();

  ClockBackend* clock_;
  uint32_t full_turn_calls_;
  // The quiet spell: polls that found nothing new since the last change.
  uint64_t events_at_poll_ = 0;
  int quiet_device_polls_ = 0;
  int quiet_other_polls_ = 0;
  bool ticks_read_in_spell_ = false;
  // Device service.
  uint64_t last_service_ns_ = 0;
  bool service_forced_ = true;  // the first turn looks
  // Showing the screen.
  uint64_t presented_version_ = 0;
  uint64_t last_present_ns_ = 0;
  bool presented_once_ = false;  // the first showing is never put off
  // Short turns left after a wait (see cadence.cpp).
  int short_turns_ = 0;
};

}  // namespace pc::run

#endif
