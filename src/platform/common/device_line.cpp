/*
 * Keeps what every serial device shares: the settings the program asked for and the cycle of
 * losing and regaining the device, while derived classes make the actual calls. A setter stores
 * its value first and touches the device only when it is open, so a setting made while the device
 * is away is not forgotten. lose() starts the cycle, next_event_ns() gives the time of the next
 * attempt, and tick() or open_or_retry() makes it.
 */
#include "platform/common/device_line.h"

#include <cstdio>

#include "platform/common/monotonic_time.h"

namespace host {

namespace {

// open_now must begin its reason with exactly this text, since retry_if_due tells a held device
// from a missing one by it.
const char IN_USE[] = "busy: in use by ";

}  // namespace

uint32_t DeviceLine::caps() const {
  return pc::SERIAL_CAP_SPEED | pc::SERIAL_CAP_MODEM | pc::SERIAL_CAP_WAIT;
}

void DeviceLine::set_speed(uint32_t bits_per_second) {
  if (bits_per_second == 0) return;
  bits_ = bits_per_second;
  if (is_open()) apply_line();
}

void DeviceLine::set_modem(bool dtr, bool rts) {
  modem_given_ = true;
  dtr_ = dtr;
  rts_ = rts;
  if (is_open()) apply_modem();
}

uint64_t DeviceLine::next_event_ns() { return lost_ ? next_retry_ns_ : pc::NEVER; }

void DeviceLine::tick(uint64_t) {
  if (lost_) retry_if_due(monotonic_ns());
}

void DeviceLine::restore() {
  close_device(true);
  lost_ = false;
}

[[gnu::hot]] bool DeviceLine::open_or_retry() {
  if (is_open()) return true;
  if (lost_) retry_if_due(monotonic_ns());
  return is_open();
}

void DeviceLine::lose() {
  close_device(false);
  lost_ = true;
  next_retry_ns_ = monotonic_ns() + RETRY_NS;
  // The state is complete before the handler runs, so a describe() called from it already says
  // LOST.
  if (on_change_) on_change_(*this, true);
}

void DeviceLine::retry_if_due(uint64_t now_ns) {
  if (now_ns < next_retry_ns_) return;
  std::string reason;
  if (open_now(&reason, true)) {
    lost_ = false;
    in_use_by_.clear();
    if (on_change_) on_change_(*this, false);
    return;
  }
  next_retry_ns_ = now_ns + RETRY_NS;
  // Back under its name but someone else's: said on the status line.
  std::string user = reason.rfind(IN_USE, 0) == 0 ? reason.substr(sizeof IN_USE - 1) : "";
  // The handler hears only of a changed holder, not of each failed attempt a second apart.
  if (user != in_use_by_) {
    in_use_by_ = user;
    if (on_change_) on_change_(*this, true);
  }
}

const char* DeviceLine::describe() {
  std::string shown = shown_name();
  char text[160];
  if (lost_ && !in_use_by_.empty()) {
    std::snprintf(text, sizeof text, "COM%d %s NOW IN USE by %s - waiting for it to be free", com_,
                  shown.c_str(), in_use_by_.c_str());
  } else if (lost_) {
    std::snprintf(text, sizeof text, "COM%d %s LOST - waiting for it to come back", com_, shown.c_str());
  } else {
    std::snprintf(text, sizeof text, "COM%d %s %u 8N1", com_, shown.c_str(), static_cast<unsigned>(line_bits()));
  }
  // The text is kept in the object, so the returned pointer holds until the next describe().
  description_ = text;
  return description_.c_str();
}

}  // namespace host
