#include "platform/windows/com_port.h"

#include <cctype>
#include <cstdio>
#include <cstring>


namespace win {

namespace {

// What the user is told when a COM port does not open.
std::string open_failure_text(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
      return "not found (see the Device Manager, Ports (COM & LPT))";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "busy: another program has it open";
    default: {
      char text[160] = "";
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     text, sizeof text, nullptr);
      std::string reason = text;
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
      return reason.empty() ? "error " + std::to_string(error) : reason;
    }
  }
}

bool io_pending(DWORD error) { return error == ERROR_IO_PENDING || error == ERROR_IO_INCOMPLETE; }

}  // namespace

std::string com_device_name(const std::string& given) {
  if (given.rfind("\\\\.\\", 0) == 0 || given.rfind("//./", 0) == 0) return given;
  bool com_name = given.size() > 3 && std::toupper(static_cast<unsigned char>(given[0])) == 'C' &&
                  std::toupper(static_cast<unsigned char>(given[1])) == 'O' &&
                  std::toupper(static_cast<unsigned char>(given[2])) == 'M';
  for (size_t i = 3; com_name && i < given.size(); ++i)
    com_name = std::isdigit(static_cast<unsigned char>(given[i])) != 0;
  if (!com_name) return given;
  return "\\\\.\\COM" + given.substr(3);
}

ComPort::ComPort(int com, const std::string& device) : DeviceLine(com), device_(device) {
  // Manual reset: the event stays set until the next read is started, so a
  // byte that came while the program was busy still ends the next wait.
  read_overlap_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  write_overlap_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

ComPort::~ComPort() {
  close_device(false);
  CloseHandle(read_overlap_.hEvent);
  CloseHandle(write_overlap_.hEvent);
}

bool ComPort::open_now(std::string* reason, bool) {
  HANDLE handle = CreateFileA(device_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *reason = open_failure_text(GetLastError());
    return false;
  }
  DCB found{};
  found.DCBlength = sizeof found;
  if (!GetCommState(handle, &found)) {
    CloseHandle(handle);
    *reason = "not a serial port";
    return false;
  }
  handle_ = handle;
  if (!have_saved_) {
    saved_ = found;
    have_saved_ = true;
  }
  // No time-outs: the read of one byte waits until it comes, and a read of
  // what ClearCommError counts in the queue ends at once.
  COMMTIMEOUTS timeouts{};
  SetCommTimeouts(handle_, &timeouts);
  SetupComm(handle_, READ_SIZE, READ_SIZE);
  apply_line();
  if (modem_given()) apply_modem();
  PurgeComm(handle_, PURGE_RXCLEAR);  // what arrived before the port was opened
  write_pending_ = false;
  start_read();
  return true;
}

void ComPort::apply_line() {
  DCB line = saved_;
  line.DCBlength = sizeof line;
  if (asked_bits() != 0) line.BaudRate = asked_bits();
  line.ByteSize = 8;
  line.Parity = NOPARITY;
  line.StopBits = ONESTOPBIT;
  line.fBinary = TRUE;
  line.fParity = FALSE;
  line.fOutxCtsFlow = FALSE;
  line.fOutxDsrFlow = FALSE;
  line.fDsrSensitivity = FALSE;
  line.fOutX = FALSE;
  line.fInX = FALSE;
  line.fErrorChar = FALSE;
  line.fNull = FALSE;
  line.fAbortOnError = FALSE;
  if (modem_given()) {
    line.fDtrControl = dtr() ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    line.fRtsControl = rts() ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  } else {
    if (line.fDtrControl == DTR_CONTROL_HANDSHAKE) line.fDtrControl = DTR_CONTROL_ENABLE;
    if (line.fRtsControl == RTS_CONTROL_HANDSHAKE || line.fRtsControl == RTS_CONTROL_TOGGLE)
      line.fRtsControl = RTS_CONTROL_ENABLE;
  }
  SetCommState(handle_, &line);
}

void ComPort::apply_modem() {
  // A virtual port (and wine's port on a pty) may have no modem lines: a
  // refusal there is expected.
  EscapeCommFunction(handle_, dtr() ? SETDTR : CLRDTR);
  EscapeCommFunction(handle_, rts() ? SETRTS : CLRRTS);
}

void ComPort::start_read() {
  if (handle_ == INVALID_HANDLE_VALUE || read_pending_) return;
  ResetEvent(read_overlap_.hEvent);
  read_overlap_.Offset = read_overlap_.OffsetHigh = 0;
  if (!ReadFile(handle_, &first_byte_, 1, nullptr, &read_overlap_) && !io_pending(GetLastError())) {
    lose();
    return;
  }
  read_pending_ = true;  // done at once or not: its result is taken in finish_read
}

// Takes the result of the read of one byte; false when it has not ended.
bool ComPort::finish_read(bool wait) {
  DWORD got = 0;
  if (!GetOverlappedResult(handle_, &read_overlap_, &got, wait ? TRUE : FALSE)) {
    if (io_pending(GetLastError())) return false;
    read_pending_ = false;
    lose();
    return false;
  }
  read_pending_ = false;
  have_first_byte_ = got == 1;
  return true;
}

size_t ComPort::read(uint8_t* buffer, size_t max) {
  if (!open_or_retry() || max == 0) return 0;
  size_t count = 0;
  if (read_pending_ && !finish_read(false)) return 0;
  if (handle_ == INVALID_HANDLE_VALUE) return 0;
  if (have_first_byte_) {
    buffer[count++] = first_byte_;
    have_first_byte_ = false;
  }
  // The rest of what has come is in the driver's queue: read at once.
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(handle_, &errors, &status)) {
    lose();
    return count;
  }
  DWORD take = DWORD(max - count) < status.cbInQue ? DWORD(max - count) : status.cbInQue;
  if (take > 0) {
    OVERLAPPED overlap{};
    overlap.hEvent = read_overlap_.hEvent;
    ResetEvent(overlap.hEvent);
    DWORD got = 0;
    if (!ReadFile(handle_, buffer + count, take, nullptr, &overlap) && !io_pending(GetLastError())) {
      lose();
      return count;
    }
    if (!GetOverlappedResult(handle_, &overlap, &got, TRUE)) {
      lose();
      return count;
    }
    count += got;
  }
  // Armed again at once: with more in the queue it ends at once and the
  // next wait returns for it.
  start_read();
  return count;
}

bool ComPort::write(uint8_t byte) {
  if (!open_or_retry()) return true;  // dropped while the device is away
  if (!can_write()) return false;
  write_byte_ = byte;
  ResetEvent(write_overlap_.hEvent);
  write_overlap_.Offset = write_overlap_.OffsetHigh = 0;
  if (!WriteFile(handle_, &write_byte_, 1, nullptr, &write_overlap_) && !io_pending(GetLastError())) {
    lose();
    return true;
  }
  write_pending_ = true;
  return true;
}

// The driver takes a byte when the last write has ended; the UART keeps
// the wire's pace from the driver's output count (ClearCommError's is what
// TIOCOUTQ is on Linux).
bool ComPort::can_write() {
  if (handle_ == INVALID_HANDLE_VALUE || !write_pending_) return true;
  DWORD done = 0;
  if (GetOverlappedResult(handle_, &write_overlap_, &done, FALSE)) {
    write_pending_ = false;
    return true;
  }
  if (io_pending(GetLastError())) return false;
  write_pending_ = false;
  lose();
  return true;
}

long ComPort::output_queued() {
  if (handle_ == INVALID_HANDLE_VALUE) return -1;
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(handle_, &errors, &status)) {
    lose();
    return -1;
  }
  return long(status.cbOutQue);
}

void ComPort::close_device(bool put_back) {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  if (put_back) {
    // Let what the program sent last (its XOFF) leave, but never wait long.
    for (int i = 0; i < 20; ++i) {
      DWORD errors = 0;
      COMSTAT status{};
      if (!ClearCommError(handle_, &errors, &status) || status.cbOutQue == 0) break;
      Sleep(10);
    }
    if (have_saved_) SetCommState(handle_, &saved_);
  }
  CancelIo(handle_);
  if (read_pending_) {
    DWORD ignored = 0;
    GetOverlappedResult(handle_, &read_overlap_, &ignored, TRUE);
    read_pending_ = false;
  }
  if (write_pending_) {
    DWORD ignored = 0;
    GetOverlappedResult(handle_, &write_overlap_, &ignored, TRUE);
    write_pending_ = false;
  }
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  have_first_byte_ = false;
  // The event may be left set by the cancelled read: the wait must not
  // return at once for a port that is gone.
  ResetEvent(read_overlap_.hEvent);
}

std::string ComPort::shown_name() const {
  return device_.rfind("\\\\.\\", 0) == 0 ? device_.substr(4) : device_;
}

bool ComPort::same_device(const std::string& given) const {
  return _stricmp(device_.c_str(), com_device_name(given).c_str()) == 0;
}

}  // namespace win
