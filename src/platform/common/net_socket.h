// The host's sockets under the network line: the few calls that differ
// between POSIX sockets and Winsock, so that the line itself (its attempts,
// its time limits, its queue and its faults) is the same on every host.
// Errors are the host's own numbers (errno, WSAGetLastError); net_error_text
// says them as the user should read them.
#ifndef TARVIK_PLATFORM_COMMON_NET_SOCKET_H
#define TARVIK_PLATFORM_COMMON_NET_SOCKET_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/model/backends.h"

struct addrinfo;

namespace host {

// One connection: the socket, and on hosts whose waits take events the
// event its readiness sets.
struct NetSocket {
  intptr_t id = -1;
  intptr_t event = -1;
  // Where an event tells it: what it told, and the errors that came with
  // the connection and the close.
  long seen = 0;
  int connect_error = 0;
  int close_error = 0;
  bool open() const { return id != -1; }
};

// What a socket said since last asked.
enum NetProbe { NET_PENDING, NET_READY, NET_FAILED };

// The addresses for host and port (each attempt looks the name up again);
// false with the reason. The same on every host (net_lookup.cpp).
bool net_lookup(const std::string& host, const std::string& port, addrinfo** found, std::string* reason);
void net_free(addrinfo* found);
const addrinfo* net_next(const addrinfo* address);
// The host's sockets ready for use (Winsock started, once); false with the
// reason.
bool net_start(std::string* reason);
// Why a name lookup failed, for a status that is not a plain unknown host:
// getaddrinfo's status, and errno as it was after it.
std::string net_lookup_error_text(int status, int error);

// A non-blocking socket for the address with its connection begun; false
// with the host's error.
bool net_connect(const addrinfo* address, NetSocket* socket, int* error);
// Whether the connection begun is made (READY), failed (FAILED, with the
// error) or still under way.
NetProbe net_connect_done(NetSocket* socket, int* error);
// No delay before small segments, and keep-alive so that a server that
// vanishes without closing is noticed.
void net_tune(NetSocket* socket);
// Called after each read that took bytes.
void net_after_read(NetSocket* socket);

// > 0: bytes taken; 0: none now (would block); -1: failed (error), and for
// receive, -2: closed by the server.
long net_send(NetSocket* socket, const uint8_t* bytes, size_t count, int* error);
long net_receive(NetSocket* socket, uint8_t* buffer, size_t max, int* error);
// Bytes the socket holds that it has not sent yet; -1 if the host cannot say.
long net_unsent(NetSocket* socket);
// A hang-up or error the wait reported: FAILED with the error (0 for a plain
// hang-up with nothing left to read), else PENDING.
NetProbe net_trouble(NetSocket* socket, int* error);
void net_shutdown(NetSocket* socket);
void net_close(NetSocket* socket);
// What the clock waits on for the socket's input.
pc::WaitHandle net_wait_handle(const NetSocket& socket);
// Whether the clock's wait also watches a socket for room to write; where it
// does not, a full socket is asked again after a short while.
bool net_wait_watches_room();
void net_pause_ms(unsigned ms);
// The rate the far UART is asked for: the host's nearest line speed.
uint32_t net_line_rate(uint32_t bits_per_second);

// The text for a failed connection, as the user should read it.
std::string net_error_text(int error);

}  // namespace host

#endif
