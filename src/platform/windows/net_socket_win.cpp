// The network line's sockets on Windows: Winsock, with an event per socket
// (WSAEventSelect) that the clock's WaitForMultipleObjects waits on.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include "platform/common/net_socket.h"

namespace host {

namespace {

bool started() {
  static bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}

// TCP_KEEPCNT and TCP_MAXRT of the Windows headers, which mingw-w64's lack.
constexpr int KEEPALIVE_COUNT = 16;
constexpr int RETRANSMIT_LIMIT = 5;  // seconds

SOCKET id_of(const NetSocket* socket) { return SOCKET(socket->id); }
WSAEVENT event_of(const NetSocket* socket) { return reinterpret_cast<WSAEVENT>(socket->event); }

// Takes what the event says and resets it, so that the wait sleeps again
// until something new happens; FD_READ and FD_WRITE are told again by
// Winsock after the next recv or the next send that could not go.
void take_events(NetSocket* socket) {
  WSANETWORKEVENTS events;
  if (WSAEnumNetworkEvents(id_of(socket), event_of(socket), &events) != 0) return;
  socket->seen |= events.lNetworkEvents;
  if (events.lNetworkEvents & FD_CONNECT) socket->connect_error = events.iErrorCode[FD_CONNECT_BIT];
  if (events.lNetworkEvents & FD_CLOSE) socket->close_error = events.iErrorCode[FD_CLOSE_BIT];
}

}  // namespace

bool net_start(std::string* reason) {
  if (started()) return true;
  *reason = "Winsock did not start";
  return false;
}

std::string net_lookup_error_text(int status, int) { return net_error_text(status); }

bool net_connect(const addrinfo* address, NetSocket* socket, int* error) {
  SOCKET s = WSASocketW(address->ai_family, address->ai_socktype, address->ai_protocol, nullptr, 0,
                        WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    *error = WSAGetLastError();
    return false;
  }
  WSAEVENT event = WSACreateEvent();
  // The event also makes the socket non-blocking.
  if (event == WSA_INVALID_EVENT || WSAEventSelect(s, event, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) != 0) {
    *error = WSAGetLastError();
    if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
    closesocket(s);
    return false;
  }
  if (::connect(s, address->ai_addr, int(address->ai_addrlen)) != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
    *error = WSAGetLastError();
    WSACloseEvent(event);
    closesocket(s);
    return false;
  }
  socket->id = intptr_t(s);
  socket->event = reinterpret_cast<intptr_t>(event);
  socket->seen = 0;
  socket->connect_error = socket->close_error = 0;
  return true;
}

NetProbe net_connect_done(NetSocket* socket, int* error) {
  take_events(socket);
  if (!(socket->seen & FD_CONNECT)) return NET_PENDING;
  *error = socket->connect_error;
  return *error == 0 ? NET_READY : NET_FAILED;
}

void net_tune(NetSocket* socket) {
  SOCKET s = id_of(socket);
  // Each character the program sends is a segment of its own: waiting to
  // gather more would add to every echo's round trip.
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  // A server that vanishes without closing is noticed within about ten
  // seconds, as on Linux: keep-alive after 5 s idle, 3 probes 2 s apart
  // (Windows before 10 1703 refuses the count and sends ten), and a send
  // unacknowledged for 10 s ends the connection. Failures are left alone:
  // the line works without them.
  setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  tcp_keepalive keepalive = {1, 5000, 2000};
  DWORD returned = 0;
  WSAIoctl(s, SIO_KEEPALIVE_VALS, &keepalive, sizeof keepalive, nullptr, 0, &returned, nullptr, nullptr);
  DWORD probes = 3, unacknowledged_s = 10;
  setsockopt(s, IPPROTO_TCP, KEEPALIVE_COUNT, reinterpret_cast<const char*>(&probes), sizeof probes);
  setsockopt(s, IPPROTO_TCP, RETRANSMIT_LIMIT, reinterpret_cast<const char*>(&unacknowledged_s),
             sizeof unacknowledged_s);
  // Every segment acknowledged at once, not after the delayed-ACK wait: a
  // server that holds its next small write until the last is acknowledged
  // (Nagle) would otherwise hold the rest of the board's answer. Once for
  // the connection, where Linux asks after each read.
  TCP_ACK_FREQUENCY_PARAMETERS every_segment = {1};
  WSAIoctl(s, SIO_TCP_SET_ACK_FREQUENCY, &every_segment, sizeof every_segment, nullptr, 0, &returned, nullptr,
           nullptr);
}

// The acknowledgements were set up with the connection (net_tune).
void net_after_read(NetSocket*) {}

long net_send(NetSocket* socket, const uint8_t* bytes, size_t count, int* error) {
  int n = send(id_of(socket), reinterpret_cast<const char*>(bytes), count > 65536 ? 65536 : int(count), 0);
  if (n >= 0) return n;
  int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK) return 0;
  *error = code;
  return -1;
}

long net_receive(NetSocket* socket, uint8_t* buffer, size_t max, int* error) {
  take_events(socket);
  int n = recv(id_of(socket), reinterpret_cast<char*>(buffer), max > 65536 ? 65536 : int(max), 0);
  if (n > 0) return n;
  if (n == 0) return -2;
  int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK) {
    // The close was told by the event, and everything before it is read.
    if (!(socket->seen & FD_CLOSE)) return 0;
    if (socket->close_error == 0) return -2;
    code = socket->close_error;
  }
  *error = code;
  return -1;
}

// Winsock cannot say how much of what it was given it has not sent (there
// is no SIOCOUTQNSD): only the line's own queue counts. The UART keeps the
// wire's time, so the socket is fed at the line rate and holds little more
// than the network's own backlog.
long net_unsent(NetSocket*) { return 0; }

// The Windows clock reports no hang-ups by themselves: the read that finds
// the close says it.
NetProbe net_trouble(NetSocket*, int* error) {
  *error = 0;
  return NET_PENDING;
}

void net_shutdown(NetSocket* socket) {
  if (socket->open()) shutdown(id_of(socket), SD_SEND);
}

void net_close(NetSocket* socket) {
  if (!socket->open()) return;
  closesocket(id_of(socket));
  WSACloseEvent(event_of(socket));
  socket->id = socket->event = -1;
  socket->seen = 0;
}

pc::WaitHandle net_wait_handle(const NetSocket& socket) { return socket.open() ? socket.event : pc::NO_WAIT_HANDLE; }

// The clock waits on the inputs' handles only; FD_WRITE sets the same event,
// which the wait watches while the model can take input.
bool net_wait_watches_room() { return false; }

void net_pause_ms(unsigned ms) { Sleep(ms); }

// A Windows COM port on the far side takes any rate, as the local one does.
uint32_t net_line_rate(uint32_t bits_per_second) { return bits_per_second; }

std::string net_error_text(int error) {
  switch (error) {
    case WSAECONNREFUSED:
      return "connection refused";
    case WSAETIMEDOUT:
      return "no answer";
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return "connection reset";
    case WSAEHOSTUNREACH:
      return "host unreachable";
    case WSAENETUNREACH:
      return "network unreachable";
    default: {
      char text[256] = "";
      DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                    DWORD(error), 0, text, sizeof text, nullptr);
      while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        text[--length] = '\0';
      return length > 0 ? std::string(text) : "network error " + std::to_string(error);
    }
  }
}

}  // namespace host
