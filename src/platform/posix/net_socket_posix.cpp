// The network line's sockets on POSIX hosts (Linux).
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/common/net_socket.h"
#include "platform/posix/serial_speed.h"

namespace host {

bool net_start(std::string*) { return true; }

std::string net_lookup_error_text(int status, int error) {
  return status == EAI_SYSTEM ? std::strerror(error) : gai_strerror(status);
}

bool net_connect(const addrinfo* address, NetSocket* socket, int* error) {
  int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address->ai_protocol);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0 || errno == EINPROGRESS) {
    socket->id = fd;
    return true;
  }
  *error = errno;
  ::close(fd);
  return false;
}

NetProbe net_connect_done(NetSocket* socket, int* error) {
  pollfd p = {int(socket->id), POLLOUT, 0};
  if (poll(&p, 1, 0) != 1) return NET_PENDING;
  *error = 0;
  socklen_t length = sizeof *error;
  if (getsockopt(int(socket->id), SOL_SOCKET, SO_ERROR, error, &length) != 0) *error = errno;
  return *error == 0 ? NET_READY : NET_FAILED;
}

void net_tune(NetSocket* socket) {
  int fd = int(socket->id);
  // Each character the program sends is a segment of its own: waiting to
  // gather more would add to every echo's round trip.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A server that vanishes without closing (its host off, a cable out) is
  // noticed within about ten seconds, idle or not.
  int idle = 5, interval = 2, probes = 3;
  unsigned int unacknowledged_ms = 10000;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged_ms, sizeof unacknowledged_ms);
}

// Acknowledged at once, not after the delayed-ACK wait: a server that holds
// its next small write until the last is acknowledged (Nagle) would
// otherwise hold the rest of the board's answer.
void net_after_read(NetSocket* socket) {
  int on = 1;
  setsockopt(int(socket->id), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

long net_send(NetSocket* socket, const uint8_t* bytes, size_t count, int* error) {
  ssize_t n = send(int(socket->id), bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) return long(n);
  if (errno == EAGAIN || errno == EINTR) return 0;
  *error = errno;
  return -1;
}

long net_receive(NetSocket* socket, uint8_t* buffer, size_t max, int* error) {
  ssize_t n = recv(int(socket->id), buffer, max, MSG_DONTWAIT);
  if (n > 0) return long(n);
  if (n == 0) return -2;
  if (errno == EAGAIN || errno == EINTR) return 0;
  *error = errno;
  return -1;
}

// Bytes sent and not yet acknowledged are on their way and do not count:
// counting them would hold the program to a character per round trip.
long net_unsent(NetSocket* socket) {
  int in_socket = 0;
  if (ioctl(int(socket->id), SIOCOUTQNSD, &in_socket) != 0) return -1;
  return in_socket > 0 ? in_socket : 0;
}

NetProbe net_trouble(NetSocket* socket, int* error) {
  int fd = int(socket->id);
  *error = 0;
  socklen_t length = sizeof *error;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &length);
  if (*error != 0) return NET_FAILED;
  // A hang-up with data still to read is left to read: the server's last
  // bytes are the line's, and the read that finds the end says so.
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) return NET_FAILED;
  return NET_PENDING;
}

void net_shutdown(NetSocket* socket) {
  if (socket->open()) shutdown(int(socket->id), SHUT_WR);
}

void net_close(NetSocket* socket) {
  if (!socket->open()) return;
  ::close(int(socket->id));
  socket->id = -1;
}

pc::WaitHandle net_wait_handle(const NetSocket& socket) { return socket.id; }

bool net_wait_watches_room() { return true; }

void net_pause_ms(unsigned ms) { usleep(ms * 1000); }

uint32_t net_line_rate(uint32_t bits_per_second) { return posix::host_line_speed(bits_per_second).bits; }

std::string net_error_text(int error) {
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

}  // namespace host
