#include "platform/common/net_serial.h"

#include "platform/common/monotonic_time.h"

namespace host {

namespace {
constexpr char UNENDED_TEXT[] = "the server's Telnet subnegotiation does not end: its bytes are not shown";
}  // namespace

NetSerial::NetSerial(int com, const NetAddress& address) : com_(com), address_(address) {}

NetSerial::~NetSerial() {
  restore();
  net_free(addresses_);
}

uint32_t NetSerial::caps() const {
  if (!address_.telnet) return pc::SERIAL_CAP_WAIT;
  return pc::SERIAL_CAP_SPEED | pc::SERIAL_CAP_MODEM | pc::SERIAL_CAP_WAIT;
}

bool NetSerial::connect_first(std::string* reason) {
  uint64_t now = monotonic_ns();
  begin_attempt(now);
  while (state_ == CONNECTING) {
    check_connect(now);
    if (state_ == CONNECTING) net_pause_ms(1);
    now = monotonic_ns();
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
  net_free(addresses_);
  addresses_ = nullptr;
  next_address_ = nullptr;
  std::string reason;
  if (!net_lookup(address_.host, address_.port, &addresses_, &reason)) {
    fail(reason);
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
    const addrinfo* candidate = next_address_;
    next_address_ = net_next(candidate);
    int error = 0;
    if (net_connect(candidate, &socket_, &error)) return true;
    reason_ = net_error_text(error);
  }
  return false;
}

void NetSerial::check_connect(uint64_t now_ns) {
  int error = 0;
  NetProbe probe = net_connect_done(&socket_, &error);
  if (probe == NET_READY) {
    connected_now();
    return;
  }
  if (probe == NET_FAILED) {
    reason_ = net_error_text(error);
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
  net_free(addresses_);
  addresses_ = nullptr;
  next_address_ = nullptr;
  net_tune(&socket_);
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
  } else if (address_.telnet && session_.unended_subnegotiation()) {
    hint = UNENDED_TEXT;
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
  net_free(addresses_);
  addresses_ = nullptr;
  next_address_ = nullptr;
  state_ = WAITING;
  next_retry_ns_ = monotonic_ns() + RETRY_NS;
  // Each failure once: an attempt that fails as the last one did says
  // nothing new.
  bool news = was_connected || reason != reason_;
  reason_ = reason;
  if (news && on_change_) on_change_(*this, false, reason_);
}

void NetSerial::close_socket() {
  if (!socket_.open()) return;
  net_close(&socket_);
  write_blocked_ = false;
}

void NetSerial::set_speed(uint32_t bits_per_second) {
  if (bits_per_second == 0) return;
  session_.set_baud(net_line_rate(bits_per_second));
  if (state_ == CONNECTED) flush();
  if (first_wait_ != nullptr && !ever_connected_ && state_ != CLOSED) {
    FirstWait wait = first_wait_;
    first_wait_ = nullptr;
    wait(*this);  // the settings just made go out at the connection's start
  }
}

void NetSerial::set_modem(bool dtr, bool rts) {
  session_.set_modem(dtr, rts);
  if (state_ == CONNECTED) flush();
}

// One receive a call, whatever it brings: a server that sends only
// commands (a storm of NOPs, flow-control notices, a subnegotiation that
// never ends) or more data than the machine takes in a turn must not hold
// the machine here, so keys and the screen get their turns as with a tty.
size_t NetSerial::read(uint8_t* buffer, size_t max) {
  if (state_ != CONNECTED) step(monotonic_ns());
  if (state_ != CONNECTED || max == 0) return 0;
  int error = 0;
  long n = net_receive(&socket_, buffer, max, &error);
  if (n > 0) {
    net_after_read(&socket_);
    size_t data = session_.receive(buffer, static_cast<size_t>(n));
    if (!hint_given_) check_hints();
    if (session_.queued_count() > 0) flush();  // the answers to the server's requests
    return data;
  }
  if (n == 0) return 0;
  fail(n == -2 ? "connection closed by the server" : "connection lost: " + net_error_text(error));
  return 0;
}

void NetSerial::flush() {
  size_t count = 0;
  const uint8_t* bytes = session_.queued(&count);
  while (count > 0 && socket_.open()) {
    int error = 0;
    long n = net_send(&socket_, bytes, count, &error);
    if (n > 0) {
      session_.sent(static_cast<size_t>(n));
      bytes = session_.queued(&count);
      continue;
    }
    if (n == 0) return;
    fail("connection lost: " + net_error_text(error));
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
  // Where the wait does not watch for room, a full socket is asked again
  // shortly (its input may not be watched while the model's FIFO is full).
  if (write_blocked_ && !net_wait_watches_room()) return monotonic_ns() + ROOM_POLL_NS;
  // One wake-up when a silent server's time is up, so the status line
  // says so.
  if (!hint_given_) check_hints();
  uint64_t silent_until = connected_ns_ + SILENT_SERVER_NS + 1;
  if (!hint_given_ && address_.telnet && !session_.heard_telnet()) return silent_until;
  return pc::NEVER;
}

void NetSerial::tick(uint64_t) { step(monotonic_ns()); }

void NetSerial::on_trouble(int fd) {
  if (!socket_.open() || pc::WaitHandle(fd) != net_wait_handle(socket_)) return;
  if (state_ == CONNECTING) {
    check_connect(monotonic_ns());
    return;
  }
  if (state_ != CONNECTED) return;
  int error = 0;
  if (net_trouble(&socket_, &error) == NET_FAILED)
    fail(error != 0 ? "connection lost: " + net_error_text(error) : "connection closed by the server");
}

long NetSerial::output_queued() {
  if (state_ != CONNECTED) return 0;
  long in_socket = net_unsent(&socket_);
  if (in_socket < 0) return -1;
  // What the server holds back is kept as a driver keeps it: the program
  // goes on meanwhile. Once it resumes, the kept bytes wait their turn.
  long held = session_.suspended() ? 0 : static_cast<long>(session_.held_count());
  return static_cast<long>(session_.queued_count()) + held + in_socket;
}

void NetSerial::restore() {
  if (state_ == CLOSED) return;
  connected_at_close_ = state_ == CONNECTED;
  if (state_ == CONNECTED) {
    // Let what the program sent last (its XOFF) leave, but never wait long.
    for (int i = 0; i < 20 && session_.queued_count() > 0 && socket_.open(); ++i) {
      flush();
      if (session_.queued_count() > 0) net_pause_ms(10);
    }
    net_shutdown(&socket_);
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
    if (session_.unended_subnegotiation()) text += std::string(" (") + UNENDED_TEXT + ")";
    if (session_.suspended())
      text += " (held by the server: " + std::to_string(session_.held_count()) + " bytes kept)";
    return text;
  }
  std::string waiting = waiting_for_first_ ? "waiting to connect: " : "";
  if (state_ == CONNECTING && !ever_connected_ && reason_.empty()) return waiting + "connecting";
  return waiting + (reason_.empty() ? std::string("connection lost") : reason_) + " - trying again every second";
}

const char* NetSerial::describe() {
  description_ = "COM" + std::to_string(com_) + " " + address_.text + ": " + state_text();
  return description_.c_str();
}

NetSerial* open_net_line(int com, const std::string& text, std::string* reason) {
  NetAddress address;
  if (!parse_net_address(text, &address, reason)) return nullptr;
  NetSerial* line = new NetSerial(com, address);
  std::string failure;
  line->connect_first(&failure);
  return line;
}

std::string net_change_text(const NetSerial& line, bool up, const std::string& reason) {
  std::string text = "tarvik: COM" + std::to_string(line.com()) + " " + line.address().text + ": ";
  if (up) return text + (reason.empty() ? "connected" : reason);
  return text + reason + ", trying again every second";
}

std::string NetSerial::modem_lines_problem() const {
  if (!address_.telnet) return "raw TCP carries no modem lines";
  if (state_ != CONNECTED) return "the port is not connected yet";
  if (session_.settings_refused()) return "the server refused to set the line";
  return "";
}

}  // namespace host
