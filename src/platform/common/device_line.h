// A host's serial device behind a COM port (a tty, a Windows COM port): what
// every host's device does alike, and what the program host sees of it. The
// line settings the program asks for are kept and applied again when a
// device that vanished is reopened by its name, about once a second, with
// the same settings; the status line and the port messages say its state.
// Each host gives only the calls on its device.
#ifndef TARVIK_PLATFORM_COMMON_DEVICE_LINE_H
#define TARVIK_PLATFORM_COMMON_DEVICE_LINE_H

#include <cstdint>
#include <string>

#include "platform/model/backends.h"

namespace host {

class DeviceLine : public pc::SerialBackend {
 public:
  static constexpr uint64_t RETRY_NS = 1000000000;  // reopen attempts while lost

  explicit DeviceLine(int com) : com_(com) {}

  // Opens the device for the first time; false with the reason for the
  // user ("not found", "busy: in use by ...").
  bool open_device(std::string* reason) { return open_now(reason, false); }

  // The rate the program asks for, the modem lines, the reopening of a lost
  // device and its description: alike on every host.
  uint32_t caps() const override;
  void set_speed(uint32_t bits_per_second) override;
  void set_modem(bool dtr, bool rts) override;
  uint64_t next_event_ns() override;
  void tick(uint64_t now_ns) override;
  const char* describe() override;
  void restore() override;

  int com() const { return com_; }
  // Gone (unplugged, or taken by another program); reopened when it is back.
  bool lost() const { return lost_; }
  // Who holds a lost device open meanwhile, when the host can tell.
  const std::string& in_use_by() const { return in_use_by_; }
  // The device as the user names it, and as the host opened it.
  virtual std::string shown_name() const = 0;
  virtual std::string device_name() const = 0;
  // The rate the line runs at.
  virtual uint32_t line_bits() const = 0;
  // The user's name for a device names this very one.
  virtual bool same_device(const std::string& given) const = 0;
  // Why a reset on DTR and RTS cannot reach the board; empty when it can.
  virtual std::string modem_lines_problem() const { return std::string(); }

  // Told when the device goes away (lost true), when a lost one's name
  // comes back in use by someone else (lost true again), and when it is back.
  typedef void (*ChangeHandler)(DeviceLine& line, bool lost);
  void set_change_handler(ChangeHandler handler) { on_change_ = handler; }

 protected:
  // The host's calls on its device.
  virtual bool is_open() const = 0;
  // Opens it with the line as asked; false with the reason. reopening: the
  // device was lost, and is taken up again only when it is free.
  virtual bool open_now(std::string* reason, bool reopening) = 0;
  // Sets the open device to the rate asked for (asked_bits, 0: as found),
  // 8N1, no flow control in the driver.
  virtual void apply_line() = 0;
  // Sets DTR and RTS on the open device as asked.
  virtual void apply_modem() = 0;
  // Closes it; put_back: as it was found, after what was sent last has left.
  virtual void close_device(bool put_back) = 0;

  // The device is open, or is open again now that its retry was due; false
  // while it is away.
  bool open_or_retry();
  // The device has gone: closed, said, and tried again from now on.
  void lose();

  uint32_t asked_bits() const { return bits_; }
  bool modem_given() const { return modem_given_; }
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }

 private:
  void retry_if_due(uint64_t now_ns);

  int com_;
  uint32_t bits_ = 0;  // the speed the program asked for (0: not yet)
  bool modem_given_ = false;
  bool dtr_ = false;
  bool rts_ = false;
  bool lost_ = false;
  std::string in_use_by_;  // a lost device's name came back in use by this holder
  uint64_t next_retry_ns_ = 0;
  std::string description_;
  ChangeHandler on_change_ = nullptr;
};

}  // namespace host

#endif
