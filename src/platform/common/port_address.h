// A network serial port named in TARVIK_COMn: rfc2217://HOST:PORT for a
// Telnet COM-PORT-OPTION server, tcp://HOST:PORT (or socket://) for raw
// bytes. HOST is a name, an IPv4 address or an IPv6 address in brackets.
#ifndef TARVIK_PLATFORM_COMMON_PORT_ADDRESS_H
#define TARVIK_PLATFORM_COMMON_PORT_ADDRESS_H

#include <string>

namespace host {

struct NetAddress {
  bool telnet = true;   // rfc2217://; false for tcp:// and socket://
  std::string host;     // without the brackets of an IPv6 address
  std::string port;     // decimal, 1 to 65535
  std::string text;     // as given, for the status line and the messages
};

// True when value is meant as a network address (it holds "://").
bool looks_like_net_address(const std::string& value);

// False with the reason, for the user, when value is no address this
// program can use.
bool parse_net_address(const std::string& value, NetAddress* address, std::string* reason);

}  // namespace host

#endif
