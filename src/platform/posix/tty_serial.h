// A COM port backed by a host serial device (a USB adapter, a built-in
// port, a pty): raw 8N1 with CLOCAL and CREAD, no flow control in the
// driver (XON/XOFF is the program's own), opened exclusively; never the
// program's own terminal, and a pty only when it is no session's terminal.
// A device that vanishes is reopened by its path when it returns and is
// free.
#ifndef TARVIK_PLATFORM_POSIX_TTY_SERIAL_H
#define TARVIK_PLATFORM_POSIX_TTY_SERIAL_H

#include <termios.h>

#include <string>

#include "platform/common/device_line.h"

namespace posix {

class TtySerial : public host::DeviceLine {
 public:
  TtySerial(int com, const std::string& path);
  ~TtySerial() override;

  size_t read(uint8_t* buffer, size_t max) override;
  bool write(uint8_t byte) override;
  size_t write_bytes(const uint8_t* bytes, size_t count) override;
  bool can_write() override;
  long output_queued() override;
  pc::WaitHandle wait_handle() override { return fd_; }
  uint64_t next_event_ns() override;

  // The clock saw a hang-up or an error on fd.
  void on_trouble(int fd);

  const std::string& path() const { return path_; }
  std::string shown_name() const override { return path_; }
  std::string device_name() const override { return path_; }
  uint32_t line_bits() const override;
  // The same device by its real path, whatever links named it.
  bool same_device(const std::string& given) const override;
  // A pty has no modem lines to set.
  std::string modem_lines_problem() const override;

 protected:
  bool is_open() const override { return fd_ >= 0; }
  bool open_now(std::string* reason, bool reopening) override;
  void apply_line() override;
  void apply_modem() override;
  void close_device(bool put_back) override;

 private:
  std::string path_;
  int fd_ = -1;
  termios saved_{};      // the device's settings as found
  int saved_modem_ = 0;
  bool have_saved_modem_ = false;
  bool write_blocked_ = false;
  bool is_pty_ = false;  // its queue is the far end's to read: it says nothing
  // The device took no more output when last asked and has room since: a
  // wait begun now must not miss that (the program is spinning on it).
  bool freed_unseen_ = false;
};

// The reason an open failed, as the user should read it.
std::string open_failure_text(int error, const std::string& path);

}  // namespace posix

#endif
