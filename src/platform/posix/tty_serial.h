// A COM port backed by a host serial device (a USB adapter, a built-in
// port, a pty): raw 8N1 with CLOCAL and CREAD, no flow control in the
// driver (XON/XOFF is the program's own), opened exclusively; never the
// program's own terminal, and a pty only when it is no session's terminal.
// A device that vanishes is reopened by its path with the same settings
// when it returns and is free.
#ifndef TARVIK_PLATFORM_HOST_TTY_SERIAL_H
#define TARVIK_PLATFORM_HOST_TTY_SERIAL_H

#include <termios.h>

#include <string>

#include "platform/common/device_line.h"

namespace host {

class TtySerial : public DeviceLine {
 public:
  static constexpr uint64_t RETRY_NS = 1000000000;  // reopen attempts while lost

  TtySerial(int com, const std::string& path);
  ~TtySerial() override;

  // Opens the device for the first time; false with the reason (for the
  // user: "not found", "permission denied ...", "in use by ...").
  bool open_device(std::string* reason);

  uint32_t caps() const override;
  void set_speed(uint32_t bits_per_second) override;
  void set_modem(bool dtr, bool rts) override;
  size_t read(uint8_t* buffer, size_t max) override;
  bool write(uint8_t byte) override;
  size_t write_bytes(const uint8_t* bytes, size_t count) override;
  bool can_write() override;
  long output_queued() override;
  pc::WaitHandle wait_handle() override { return fd_; }
  uint64_t next_event_ns() override;
  void tick(uint64_t now_ns) override;
  const char* describe() override;
  void restore() override;
  // The device has modem lines to set (a pty has none).
  bool has_modem_lines() const { return fd_ < 0 || have_saved_modem_; }

  // The clock saw a hang-up or an error on fd.
  void on_trouble(int fd);

  bool lost() const override { return lost_; }
  std::string in_use_by() const override { return in_use_by_; }
  const std::string& path() const { return path_; }
  std::string shown_name() const override { return path_; }
  std::string device_name() const override { return path_; }
  int com() const override { return com_; }
  uint32_t line_bits() const override;
  // The same device by its real path, whatever links named it.
  bool same_device(const std::string& given) const override;
  std::string modem_lines_problem() const override;

 private:
  // reopening: the device was lost and is taken up only when it is free.
  bool open_now(std::string* reason, bool reopening);
  void apply_line();
  void apply_modem();
  void lose();
  void retry_if_due(uint64_t now_ns);
  void close_device(bool put_back);

  int com_;
  std::string path_;
  int fd_ = -1;
  termios saved_{};      // the device's settings as found
  int saved_modem_ = 0;
  bool have_saved_modem_ = false;
  uint32_t bits_ = 0;    // the speed the program asked for (0: not yet)
  bool modem_given_ = false;
  bool dtr_ = false;
  bool rts_ = false;
  bool write_blocked_ = false;
  bool is_pty_ = false;  // its queue is the far end's to read: it says nothing
  // The device took no more output when last asked and has room since: a
  // wait begun now must not miss that (the program is spinning on it).
  bool freed_unseen_ = false;
  bool lost_ = false;
  std::string in_use_by_;  // a lost device's name came back in use by this holder
  uint64_t next_retry_ns_ = 0;
  std::string description_;
};

// The reason an open failed, as the user should read it.
std::string open_failure_text(int error, const std::string& path);


}  // namespace host

#endif
