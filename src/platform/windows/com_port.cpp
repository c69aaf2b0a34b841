#include "platform/windows/com_port.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/windows/win_clock.h"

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

ComPort::ComPort(int com, const std::string& device) : com_(com), device_(device) {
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

bool ComPort::open_device(std::string* reason) { return open_now(reason); }

bool ComPort::open_now(std::string* reason) {
  HANDLE handle = CreateFileA(device_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (reason) *reason = open_failure_text(GetLastError());
    return false;
  }
  DCB found{};
  found.DCBlength = sizeof found;
  if (!GetCommState(handle, &found)) {
    CloseHandle(handle);
    if (reason) *reason = "not a serial port";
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
  if (modem_given_) apply_modem();
  PurgeComm(handle_, PURGE_RXCLEAR);  // what arrived before the port was opened
  write_pending_ = false;
  start_read();
  return true;
}

void ComPort::apply_line() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  DCB line = saved_;
  line.DCBlength = sizeof line;
  if (bits_ != 0) line.BaudRate = bits_;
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
  if (modem_given_) {
    line.fDtrControl = dtr_ ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    line.fRtsControl = rts_ ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  } else {
    if (line.fDtrControl == DTR_CONTROL_HANDSHAKE) line.fDtrControl = DTR_CONTROL_ENABLE;
    if (line.fRtsControl == RTS_CONTROL_HANDSHAKE || line.fRtsControl == RTS_CONTROL_TOGGLE)
      line.fRtsControl = RTS_CONTROL_ENABLE;
  }
  SetCommState(handle_, &line);
}

void ComPort::apply_modem() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  // A virtual port (and wine's port on a pty) may have no modem lines: a
  // refusal there is expected.
  EscapeCommFunction(handle_, dtr_ ? SETDTR : CLRDTR);
  EscapeCommFunction(handle_, rts_ ? SETRTS : CLRRTS);
}

uint32_t ComPort::caps() const { return pc::SERIAL_CAP_SPEED | pc::SERIAL_CAP_MODEM | pc::SERIAL_CAP_WAIT; }

void ComPort::set_speed(uint32_t bits_per_second) {
  if (bits_per_second == 0) return;
  bits_ = bits_per_second;
  apply_line();
}

void ComPort::set_modem(bool dtr, bool rts) {
  modem_given_ = true;
  dtr_ = dtr;
  rts_ = rts;
  apply_modem();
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
  if (handle_ == INVALID_HANDLE_VALUE) {
    if (lost_) retry_if_due(host::monotonic_ns());
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
  }
  if (max == 0) return 0;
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
  if (handle_ == INVALID_HANDLE_VALUE) {
    if (lost_) retry_if_due(host::monotonic_ns());
    if (handle_ == INVALID_HANDLE_VALUE) return true;  // dropped while the device is away
  }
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

uint64_t ComPort::next_event_ns() { return lost_ ? next_retry_ns_ : pc::NEVER; }

void ComPort::tick(uint64_t now_ns) {
  if (lost_) retry_if_due(now_ns);
}

void ComPort::lose() {
  close_device(false);
  lost_ = true;
  next_retry_ns_ = host::monotonic_ns() + RETRY_NS;
  if (on_change_) on_change_(*this, true);
}

void ComPort::retry_if_due(uint64_t now_ns) {
  if (now_ns < next_retry_ns_) return;
  if (open_now(nullptr)) {
    lost_ = false;
    if (on_change_) on_change_(*this, false);
  } else {
    next_retry_ns_ = now_ns + RETRY_NS;
  }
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

void ComPort::restore() {
  close_device(true);
  lost_ = false;
}

std::string ComPort::shown_name() const {
  return device_.rfind("\\\\.\\", 0) == 0 ? device_.substr(4) : device_;
}

bool ComPort::same_device(const std::string& given) const {
  return _stricmp(device_.c_str(), com_device_name(given).c_str()) == 0;
}

const char* ComPort::describe() {
  std::string shown = shown_name();
  char text[160];
  if (lost_) {
    std::snprintf(text, sizeof text, "COM%d %s LOST - waiting for it to come back", com_, shown.c_str());
  } else {
    std::snprintf(text, sizeof text, "COM%d %s %u 8N1", com_, shown.c_str(), unsigned(line_bits()));
  }
  description_ = text;
  return description_.c_str();
}

}  // namespace win
