// A COM port backed by a Windows serial device (\\.\COMn: a built-in port,
// a USB adapter, a virtual pair): 8N1 at the programmed rate through the
// DCB, no flow control in the driver (XON/XOFF is the program's own), DTR
// and RTS through EscapeCommFunction, opened exclusively as Windows always
// opens a COM port. Reads are overlapped, so the process sleeps on the
// port's event. A device that vanishes is reopened by its name when it
// returns.
#ifndef TARVIK_PLATFORM_WINDOWS_COM_PORT_H
#define TARVIK_PLATFORM_WINDOWS_COM_PORT_H

#include <windows.h>

#include <string>

#include "platform/common/device_line.h"

namespace win {

// The device name for a TARVIK_COMn value: "COM3" and "com3" become
// "\\.\COM3" (the only form that opens COM10 and above); a name that is
// already a device path (\\.\COM12, \\.\CNCA0) is kept as given.
std::string com_device_name(const std::string& given);

class ComPort : public host::DeviceLine {
 public:
  static constexpr size_t READ_SIZE = 4096;

  ComPort(int com, const std::string& device);
  ~ComPort() override;

  size_t read(uint8_t* buffer, size_t max) override;
  bool write(uint8_t byte) override;
  bool can_write() override;
  long output_queued() override;
  pc::WaitHandle wait_handle() override {
    return is_open() ? reinterpret_cast<pc::WaitHandle>(read_overlap_.hEvent) : pc::NO_WAIT_HANDLE;
  }

  const std::string& device() const { return device_; }
  // The name as a user writes it: COM12, not \\.\COM12.
  std::string shown_name() const override;
  std::string device_name() const override { return device_; }
  uint32_t line_bits() const override { return asked_bits() != 0 ? asked_bits() : uint32_t(saved_.BaudRate); }
  // COM3, com3 and \\.\COM3 are one device.
  bool same_device(const std::string& given) const override;

 protected:
  bool is_open() const override { return handle_ != INVALID_HANDLE_VALUE; }
  // Windows opens a COM port exclusively, reopened or not.
  bool open_now(std::string* reason, bool reopening) override;
  void apply_line() override;
  void apply_modem() override;
  void close_device(bool put_back) override;

 private:
  void start_read();
  bool finish_read(bool wait);

  std::string device_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  // The read that waits for the next byte: the clock waits on its event.
  OVERLAPPED read_overlap_{};
  bool read_pending_ = false;
  uint8_t first_byte_ = 0;
  bool have_first_byte_ = false;
  OVERLAPPED write_overlap_{};
  bool write_pending_ = false;
  uint8_t write_byte_ = 0;
  DCB saved_{};
  bool have_saved_ = false;
};

}  // namespace win

#endif
