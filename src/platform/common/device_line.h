// A host's serial device behind a COM port (a tty, a Windows COM port), as
// the program host sees it: what the status line and the port messages say
// of it, and what tells two ports' devices apart.
#ifndef TARVIK_PLATFORM_COMMON_DEVICE_LINE_H
#define TARVIK_PLATFORM_COMMON_DEVICE_LINE_H

#include <cstdint>
#include <string>

#include "platform/model/backends.h"

namespace host {

class DeviceLine : public pc::SerialBackend {
 public:
  virtual int com() const = 0;
  // Gone (unplugged, or taken by another program); reopened when it is back.
  virtual bool lost() const = 0;
  // Who holds a lost device open meanwhile, when the host can tell.
  virtual std::string in_use_by() const { return std::string(); }
  // The device as the user names it, and as the host opened it.
  virtual std::string shown_name() const = 0;
  virtual std::string device_name() const = 0;
  // The rate the line runs at.
  virtual uint32_t line_bits() const = 0;
  // The user's name for a device names this very one.
  virtual bool same_device(const std::string& given) const = 0;
  // Why a reset on DTR and RTS cannot reach the board; empty when it can.
  virtual std::string modem_lines_problem() const { return std::string(); }

  // Told when the device goes away (lost true) and when it is back.
  typedef void (*ChangeHandler)(DeviceLine& line, bool lost);
  void set_change_handler(ChangeHandler handler) { on_change_ = handler; }

 protected:
  ChangeHandler on_change_ = nullptr;
};

}  // namespace host

#endif
