#include "platform/common/port_address.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif
#include <strings.h>

#include <cctype>

namespace host {

namespace {

const char FORMS[] = "the address is rfc2217://HOST:PORT or tcp://HOST:PORT";

bool name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

bool looks_like_net_address(const std::string& value) { return value.find("://") != std::string::npos; }

bool parse_net_address(const std::string& value, NetAddress* address, std::string* reason) {
  size_t scheme_end = value.find("://");
  if (scheme_end == std::string::npos) {
    *reason = FORMS;
    return false;
  }
  std::string scheme = value.substr(0, scheme_end);
  NetAddress result;
  result.text = value;
  if (strcasecmp(scheme.c_str(), "rfc2217") == 0) {
    result.telnet = true;
  } else if (strcasecmp(scheme.c_str(), "tcp") == 0 || strcasecmp(scheme.c_str(), "socket") == 0) {
    result.telnet = false;
  } else {
    *reason = "unknown kind of address (rfc2217://, tcp:// or socket://)";
    return false;
  }
  std::string rest = value.substr(scheme_end + 3);
  size_t colon;
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos) {
      *reason = "the IPv6 address has no closing ]";
      return false;
    }
    result.host = rest.substr(1, close - 1);
    in6_addr ignored;
    std::string bare = result.host.substr(0, result.host.find('%'));  // fe80::1%eth0: the zone
    if (inet_pton(AF_INET6, bare.c_str(), &ignored) != 1) {
      *reason = "not an IPv6 address: " + result.host;
      return false;
    }
    colon = close + 1;
    if (colon >= rest.size() || rest[colon] != ':') {
      *reason = std::string("no port: ") + FORMS;
      return false;
    }
  } else {
    colon = rest.rfind(':');
    if (colon == std::string::npos) {
      *reason = std::string("no port: ") + FORMS;
      return false;
    }
    result.host = rest.substr(0, colon);
    if (result.host.find(':') != std::string::npos) {
      *reason = "an IPv6 address goes in brackets: " + scheme + "://[" + result.host + "]:" +
                rest.substr(colon + 1);
      return false;
    }
    for (char c : result.host) {
      if (!name_character(c)) {
        *reason = std::string("not a host name: ") + result.host;
        return false;
      }
    }
  }
  if (result.host.empty()) {
    *reason = std::string("no host: ") + FORMS;
    return false;
  }
  result.port = rest.substr(colon + 1);
  unsigned long number = 0;
  for (char c : result.port) {
    // The range test comes before the next digit is added, so a long run of digits cannot
    // overflow: 655360 stops at 65536 and is refused. Any other character leaves 0, which is
    // refused below too.
    if (!std::isdigit(static_cast<unsigned char>(c)) || number > 65535) {
      number = 0;
      break;
    }
    number = number * 10 + static_cast<unsigned long>(c - '0');
  }
  if (result.port.empty() || number == 0 || number > 65535) {
    *reason = "the port is a number from 1 to 65535: " + result.port;
    return false;
  }
  // Leading zeros go: 0023 becomes 23.
  result.port = std::to_string(number);
  *address = result;
  return true;
}

}  // namespace host
