// A COM port on a network serial server: an RFC 2217 port (the line settings
// the program makes reach the far UART) or a raw TCP port (bytes only, the
// line as the server set it). The connection is made without blocking the
// machine; a refused, unanswered or lost one is tried again about once a
// second with the same settings, as a device that comes back.
#ifndef TARVIK_PLATFORM_COMMON_NET_SERIAL_H
#define TARVIK_PLATFORM_COMMON_NET_SERIAL_H

#include <string>

#include "platform/common/net_socket.h"
#include "platform/common/port_address.h"
#include "platform/common/rfc2217_session.h"
#include "platform/model/backends.h"

namespace host {

class NetSerial : public pc::SerialBackend {
 public:
  static constexpr uint64_t RETRY_NS = 1000000000;     // between attempts
  static constexpr uint64_t CONNECT_NS = 3000000000;   // one attempt's limit
  // An RFC 2217 server that has said nothing this long after the connection
  // is most likely a raw TCP port.
  static constexpr uint64_t SILENT_SERVER_NS = 2000000000;
  static constexpr uint64_t ROOM_POLL_NS = 10000000;  // see next_event_ns

  NetSerial(int com, const NetAddress& address);
  ~NetSerial() override;

  // The first attempt, waited for up to its limit; false with the reason.
  // The line goes on trying either way.
  bool connect_first(std::string* reason);

  uint32_t caps() const override;
  void set_speed(uint32_t bits_per_second) override;
  void set_modem(bool dtr, bool rts) override;
  size_t read(uint8_t* buffer, size_t max) override;
  bool write(uint8_t byte) override;
  bool can_write() override;
  // The bytes written that have not left this host yet: those queued here
  // and those the socket has not sent. Bytes sent and not yet acknowledged
  // are on their way and do not count: counting them would hold the program
  // to a character per round trip.
  long output_queued() override;
  pc::WaitHandle wait_handle() override { return net_wait_handle(socket_); }
  uint64_t next_event_ns() override;
  void tick(uint64_t now_ns) override;
  // The line's state for the status line: "57600 8N1", or why it is not
  // connected; describe() puts the port and the address in front.
  std::string state_text() const;
  const char* describe() override;
  void restore() override;

  // The clock saw a hang-up or an error on fd.
  void on_trouble(int fd);

  // Told when the connection is made (up, no reason), when it is up but
  // the server is of the other kind (up, with the hint), and when an
  // attempt fails or the connection is lost (with the reason).
  typedef void (*ChangeHandler)(NetSerial& line, bool up, const std::string& reason);
  void set_change_handler(ChangeHandler handler) { on_change_ = handler; }

  // Called once, when the program first sets the line's rate (it opens
  // the line) before the line was ever connected: the host waits there for
  // the connection (common/first_connection.h) so that the boot is not lost.
  typedef void (*FirstWait)(NetSerial& line);
  void set_first_wait(FirstWait wait) { first_wait_ = wait; }
  // The program waits for the first connection: the status line says so.
  void set_waiting_for_first(bool waiting) { waiting_for_first_ = waiting; }

  bool connected() const { return state_ == CONNECTED; }
  // Not connected when the program ended (restore closes every line, and a
  // line closed from a connection was not lost).
  bool unconnected_at_end() const { return state_ == CLOSED ? !connected_at_close_ : state_ != CONNECTED; }
  // Why DTR and RTS cannot be set through the line now ("" when they can).
  std::string modem_lines_problem() const;
  bool ever_connected() const { return ever_connected_; }
  const std::string& reason() const { return reason_; }
  const NetAddress& address() const { return address_; }
  int com() const { return com_; }

 private:
  enum State { WAITING, CONNECTING, CONNECTED, CLOSED };

  void step(uint64_t now_ns);
  void begin_attempt(uint64_t now_ns);
  bool try_next_address();
  void check_connect(uint64_t now_ns);
  void connected_now();
  void check_hints();
  void fail(const std::string& reason);
  void flush();
  void close_socket();

  int com_;
  NetAddress address_;
  State state_ = WAITING;
  NetSocket socket_;
  addrinfo* addresses_ = nullptr;  // the attempt's addresses, tried in turn
  const addrinfo* next_address_ = nullptr;
  uint64_t deadline_ns_ = 0;       // of the attempt under way
  uint64_t next_retry_ns_ = 0;
  uint64_t connected_ns_ = 0;
  std::string reason_;             // why the line is not connected
  Rfc2217Session session_;
  // The socket took no more when last asked and has room since: a wait
  // begun now must not miss that (the program is spinning on it).
  bool write_blocked_ = false;
  bool freed_unseen_ = false;
  bool ever_connected_ = false;
  bool hint_given_ = false;
  bool connected_at_close_ = false;
  bool waiting_for_first_ = false;
  FirstWait first_wait_ = nullptr;
  std::string description_;
  ChangeHandler on_change_ = nullptr;
};

// The line for an address as TARVIK_COMn gives it, with its first
// connection made or tried (for up to its limit), so that the program's
// first bytes and line settings reach the server; a failed one is tried
// again meanwhile and said by the line's reason. Null, with the reason, for
// a text that is no address.
NetSerial* open_net_line(int com, const std::string& text, std::string* reason);

// What standard error says of a change the line reports (see
// set_change_handler), without a terminal to show the status line.
std::string net_change_text(const NetSerial& line, bool up, const std::string& reason);

}  // namespace host

#endif
