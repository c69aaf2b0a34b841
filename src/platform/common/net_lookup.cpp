// The name lookup under the network line: getaddrinfo and its list of
// addresses, which POSIX sockets and Winsock both provide (with their own
// status codes behind the same EAI names). What differs is the host's:
// net_start and net_lookup_error_text.
#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cerrno>

#include "platform/common/net_socket.h"

namespace host {

bool net_lookup(const std::string& host, const std::string& port, addrinfo** found, std::string* reason) {
  *found = nullptr;
  if (!net_start(reason)) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  int status = getaddrinfo(host.c_str(), port.c_str(), &hints, found);
  if (status == 0) return true;
  int error = errno;
  *found = nullptr;
  switch (status) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case EAI_FAIL:
      *reason = "unknown host";
      break;
    case EAI_AGAIN:
      *reason = "unknown host (the name server did not answer)";
      break;
    default:
      *reason = net_lookup_error_text(status, error);
  }
  return false;
}

void net_free(addrinfo* found) {
  if (found) freeaddrinfo(found);
}

const addrinfo* net_next(const addrinfo* address) { return address->ai_next; }

}  // namespace host
