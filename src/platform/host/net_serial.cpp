#include "platform/host/net_serial.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/monotonic_clock.h"
#include "platform/host/serial_speed.h"

namespace host {

NetSerial::NetSerial(int com, const NetAddress& address) : com_(com), address_(address) {}

NetSerial::~NetSerial() {
  restore();
  if (addresses_) freeaddrinfo(addresses_);
}

uint32_t NetSerial::caps() const {
  if (!address_.telnet) return pc::SERIAL_CAP_WAIT;
  return pc::SERIAL_CAP_SPEED | pc::SERIAL_CAP_MODEM | pc::SERIAL_CAP_WAIT;
}

bool NetSerial::connect_first(std::string* reason) {
  uint64_t now = monotonic_ns();
  begin_attempt(now);
  while (state_ == CONNECTING) {
    uint64_t left = deadline_ns_ > now ? deadline_ns_ - now : 0;
    pollfd p = {fd_, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left / 1000000 + 1));
    now = monotonic_ns();
    check_connect(now);
  }
  *reason = reason_;
  return state_ == CONNECTED;
}

void NetSerial::step(uint64_t now_ns) {
  if (state_ == WAITING && now_ns >= next_retry_ns_) begin_attempt(now_ns);
  if (state_ == CONNECTING) check_connect(now_ns);
}

// The name is looked up again for every attempt: a server that moved is
// found where it is now. The lookup itself blocks (for a name in
// /etc/hosts or an address, not measurably).
void NetSerial::begin_attempt(uint64_t now_ns) {
  if (addresses_) freeaddrinfo(addresses_);
  addresses_ = next_address_ = nullptr;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  int status = getaddrinfo(address_.host.c_str(), address_.port.c_str(), &hints, &addresses_);
  if (status != 0) {
    addresses_ = nullptr;
    fail(lookup_failure_text(status, errno));
    return;
  }
  next_address_ = addresses_;
  deadline_ns_ = now_ns + CONNECT_NS;
  state_ = CONNECTING;
  if (!try_next_address()) fail(reason_);
}

// Starts a connection to the next address of the lookup; false when none
// is left (reason_ says why the last one failed).
bool NetSerial::try_next_address() {
  while (next_address_) {
    addrinfo* candidate = next_address_;
    next_address_ = candidate->ai_next;
    int fd = socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    candidate->ai_protocol);
    if (fd < 0) {
      reason_ = connect_failure_text(errno);
      continue;
    }
    if (::connect(fd, candidate->ai_addr, candidate->ai_addrlen) == 0 || errno == EINPROGRESS) {
      fd_ = fd;
      return true;
    }
    reason_ = connect_failure_text(errno);
    ::close(fd);
  }
  return false;
}

void NetSerial::check_connect(uint64_t now_ns) {
  pollfd p = {fd_, POLLOUT, 0};
  if (poll(&p, 1, 0) == 1) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) {
      connected_now();
      return;
    }
    reason_ = connect_failure_text(error);
    close_socket();
    if (!try_next_address()) fail(reason_);
    return;
  }
  if (now_ns >= deadline_ns_) {
    close_socket();
    fail("no answer within " + std::to_string(CONNECT_NS / 1000000000) + " s");
  }
}

void NetSerial::connected_now() {
  state_ = CONNECTED;
  connected_ns_ = monotonic_ns();
  freeaddrinfo(addresses_);
  addresses_ = next_address_ = nullptr;
  // Each character the program sends is a segment of its own: waiting to
  // gather more would add to every echo's round trip.
  int on = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A server that vanishes without closing (its host off, a cable out) is
  // noticed within about ten seconds, idle or not.
  int idle = 5, interval = 2, probes = 3;
  unsigned int unacknowledged_ms = 10000;
  setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  setsockopt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged_ms, sizeof unacknowledged_ms);
  session_.start(address_.telnet);
  hint_given_ = false;
  write_blocked_ = false;
  reason_.clear();
  ever_connected_ = true;
  flush();
  if (on_change_) on_change_(*this, true, "");
}

// The kind of port mixed up: said once a connection, on the status line
// (state_text) and through the change handler.
void NetSerial::check_hints() {
  std::string hint;
  if (!address_.telnet && session_.raw_server_speaks_telnet()) {
    hint = "the server speaks Telnet: use rfc2217://";
  } else if (address_.telnet && !session_.heard_telnet() &&
             monotonic_ns() > connected_ns_ + SILENT_SERVER_NS) {
    hint = "no Telnet answer: for a raw TCP port use tcp://";
  }
  if (hint.empty()) return;
  hint_given_ = true;
  if (on_change_) on_change_(*this, true, hint);
}

void NetSerial::fail(const std::string& reason) {
  bool was_connected = state_ == CONNECTED;
  close_socket();
  if (addresses_) freeaddrinfo(addresses_);
  addresses_ = next_address_ = nullptr;
  state_ = WAITING;
  next_retry_ns_ = monotonic_ns() + RETRY_NS;
  // Each failure once: an attempt that fails as the last one did says
  // nothing new.
  bool news = was_connected || reason != reason_;
  reason_ = reason;
  if (news && on_change_) on_change_(*this, false, reason_);
}

void NetSerial::close_socket() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  write_blocked_ = false;
}

void NetSerial::set_speed(uint32_t bits_per_second) {
  if (bits_per_second == 0) return;
  session_.set_baud(host_line_speed(bits_per_second).bits);
  if (state_ == CONNECTED) flush();
}

void NetSerial::set_modem(bool dtr, bool rts) {
  session_.set_modem(dtr, rts);
  if (state_ == CONNECTED) flush();
}

size_t NetSerial::read(uint8_t* buffer, size_t max) {
  if (state_ != CONNECTED) step(monotonic_ns());
  if (state_ != CONNECTED || max == 0) return 0;
  for (;;) {
    ssize_t n = recv(fd_, buffer, max, MSG_DONTWAIT);
    if (n > 0) {
      // Acknowledged at once, not after the delayed-ACK wait: a server
      // that holds its next small write until the last is acknowledged
      // (Nagle) would otherwise hold the rest of the board's answer.
      int on = 1;
      setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
      size_t data = session_.receive(buffer, static_cast<size_t>(n));
      if (!hint_given_) check_hints();
      if (session_.queued_count() > 0) flush();  // the answers to the server's requests
      if (data > 0) return data;
      continue;  // only commands: there may be data behind them
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    fail(n == 0 ? "connection closed by the server" : "connection lost: " + connect_failure_text(errno));
    return 0;
  }
}

void NetSerial::flush() {
  size_t count = 0;
  const uint8_t* bytes = session_.queued(&count);
  while (count > 0 && fd_ >= 0) {
    ssize_t n = send(fd_, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      session_.sent(static_cast<size_t>(n));
      bytes = session_.queued(&count);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    fail("connection lost: " + connect_failure_text(errno));
    return;
  }
}

bool NetSerial::write(uint8_t byte) {
  if (state_ != CONNECTED) step(monotonic_ns());
  if (state_ != CONNECTED) return true;  // dropped while there is no connection
  freed_unseen_ = false;
  if (session_.queued_count() > 0) flush();
  if (session_.queued_count() > 0 || !session_.send(byte)) {
    write_blocked_ = true;
    return false;
  }
  flush();
  return true;
}

// The line takes a byte when everything before it has gone into the socket:
// a socket that is full holds the program back, as a full driver would.
bool NetSerial::can_write() {
  if (state_ != CONNECTED) step(monotonic_ns());
  if (state_ == CONNECTING) {
    write_blocked_ = true;  // the wait watches the socket until it is made
    return false;
  }
  if (state_ != CONNECTED) return true;
  flush();
  if (state_ != CONNECTED) return true;
  bool free = session_.queued_count() == 0 && session_.can_send();
  if (!free) {
    write_blocked_ = true;
  } else if (write_blocked_) {
    write_blocked_ = false;
    freed_unseen_ = true;
  }
  return free;
}

uint64_t NetSerial::next_event_ns() {
  if (state_ != CONNECTED) step(monotonic_ns());
  if (freed_unseen_) {
    freed_unseen_ = false;
    return 0;  // at once
  }
  if (state_ == WAITING) return next_retry_ns_;
  if (state_ == CONNECTING) return deadline_ns_;
  // One wake-up when a silent server's time is up, so the status line
  // says so.
  if (!hint_given_) check_hints();
  uint64_t silent_until = connected_ns_ + SILENT_SERVER_NS + 1;
  if (!hint_given_ && address_.telnet && !session_.heard_telnet()) return silent_until;
  return pc::NEVER;
}

void NetSerial::tick(uint64_t) { step(monotonic_ns()); }

void NetSerial::on_trouble(int fd) {
  if (fd != fd_ || fd_ < 0) return;
  if (state_ == CONNECTING) {
    check_connect(monotonic_ns());
    return;
  }
  if (state_ != CONNECTED) return;
  int error = 0;
  socklen_t length = sizeof error;
  getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
  if (error != 0) {
    fail("connection lost: " + connect_failure_text(error));
    return;
  }
  // A hang-up with data still to read is left to read: the server's last
  // bytes are the line's, and the read that finds the end says so.
  pollfd p = {fd_, POLLIN, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) && !(p.revents & POLLIN))
    fail("connection closed by the server");
}

long NetSerial::output_queued() {
  if (state_ != CONNECTED) return 0;
  int in_socket = 0;
  if (ioctl(fd_, SIOCOUTQNSD, &in_socket) != 0) return -1;
  return static_cast<long>(session_.queued_count()) + (in_socket > 0 ? in_socket : 0);
}

void NetSerial::restore() {
  if (state_ == CONNECTED) {
    // Let what the program sent last (its XOFF) leave, but never wait long.
    for (int i = 0; i < 20 && session_.queued_count() > 0 && fd_ >= 0; ++i) {
      flush();
      if (session_.queued_count() > 0) usleep(10000);
    }
    if (fd_ >= 0) shutdown(fd_, SHUT_WR);
  }
  close_socket();
  state_ = CLOSED;
}

std::string NetSerial::state_text() const {
  if (state_ == CONNECTED && !address_.telnet) {
    if (session_.raw_server_speaks_telnet()) return "raw TCP, but the server speaks Telnet: use rfc2217://";
    return "raw TCP: the rate is the server's";
  }
  if (state_ == CONNECTED && session_.settings_refused())
    return "the server does not take line settings: the rate is its own";
  if (state_ == CONNECTED) {
    std::string text = session_.asked_baud() != 0 ? std::to_string(session_.asked_baud()) + " 8N1" : "8N1";
    if (session_.server_baud() != 0) text += " (the server set " + std::to_string(session_.server_baud()) + ")";
    if (!session_.heard_telnet() && monotonic_ns() - connected_ns_ > SILENT_SERVER_NS)
      text += " (no Telnet answer: for a raw TCP port use tcp://)";
    return text;
  }
  if (state_ == CONNECTING && !ever_connected_ && reason_.empty()) return "connecting";
  return (reason_.empty() ? std::string("connection lost") : reason_) + " - trying again every second";
}

const char* NetSerial::describe() {
  description_ = "COM" + std::to_string(com_) + " " + address_.text + ": " + state_text();
  return description_.c_str();
}

std::string connect_failure_text(int error) {
  switch (error) {
    case ECONNREFUSED:
      return "connection refused";
    case ETIMEDOUT:
      return "no answer";
    case ECONNRESET:
      return "connection reset";
    case EHOSTUNREACH:
      return "host unreachable";
    case ENETUNREACH:
      return "network unreachable";
    default:
      return std::strerror(error);
  }
}

std::string lookup_failure_text(int status, int error) {
  switch (status) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case EAI_FAIL:
      return "unknown host";
    case EAI_AGAIN:
      return "unknown host (the name server did not answer)";
    case EAI_SYSTEM:
      return std::strerror(error);
    default:
      return gai_strerror(error);
  }
}

}  // namespace host
