// One connection's protocol on a network serial port, without the socket:
// the bytes to send go into a queue of fixed size that the socket drains,
// the bytes received are handed in and come back as the line's data.
//
// RFC 2217: the client offers COM-PORT-OPTION and asks for BINARY and
// SUPPRESS-GO-AHEAD both ways; the line settings are sent at once, in the
// stream ahead of the data they apply to, and whenever the program changes
// them. The server's answers are checked as they come and never waited for
// (a server need not answer a modem-line request on a device without
// modem lines). Raw TCP: the bytes as they are, nothing else.
#ifndef TARVIK_PLATFORM_COMMON_RFC2217_SESSION_H
#define TARVIK_PLATFORM_COMMON_RFC2217_SESSION_H

#include <cstddef>
#include <cstdint>

#include "platform/common/telnet_codec.h"

namespace host {

// COM-PORT-OPTION commands as the client sends them; the server answers
// with SERVER_ANSWER added.
namespace com_port {
constexpr uint8_t SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4,
                  SET_CONTROL = 5, FLOWCONTROL_SUSPEND = 8, FLOWCONTROL_RESUME = 9,
                  SET_LINESTATE_MASK = 10, SET_MODEMSTATE_MASK = 11;
constexpr uint8_t SERVER_ANSWER = 100;
// (Not PARITY_NONE: the Windows headers define that name.)
constexpr uint8_t PARITY_NO_BIT = 1, STOPSIZE_ONE_BIT = 1;
constexpr uint8_t CONTROL_NO_FLOW = 1, CONTROL_DTR_ON = 8, CONTROL_DTR_OFF = 9, CONTROL_RTS_ON = 11,
                  CONTROL_RTS_OFF = 12, CONTROL_NO_FLOW_INBOUND = 14;
}  // namespace com_port

class Rfc2217Session : private telnet::CommandSink {
 public:
  static constexpr size_t QUEUE_SIZE = 4096;
  // Room kept in the queue for negotiation and line settings, so data can
  // never crowd them out.
  static constexpr size_t CONTROL_ROOM = 256;
  // Data kept while the server holds the line (FLOWCONTROL-SUSPEND), as a
  // UART's driver keeps what is written while the far end holds it: sent
  // on FLOWCONTROL-RESUME. The program is held back only once it is full.
  static constexpr size_t HOLD_SIZE = 4096;

  // A new connection: raw sends nothing; RFC 2217 its offers and, when
  // known, the line settings.
  void start(bool telnet);

  // The line settings the program chose; sent now when connected, and at
  // the start of every later connection.
  void set_baud(uint32_t bits_per_second);
  void set_modem(bool dtr, bool rts);

  // Received bytes, decoded in place: returns how many data bytes are now
  // at the front of bytes.
  size_t receive(uint8_t* bytes, size_t count);

  // Queues one data byte (kept aside while the server holds the line);
  // false when there is no room for it.
  bool send(uint8_t byte);
  bool can_send() const;
  // The server holds the line, and the data kept for its resume (all of it
  // still to go out once it resumes, ahead of anything sent later).
  bool suspended() const { return suspended_; }
  size_t held_count() const { return held_count_; }

  // The queued bytes for the socket, and how many of them it took.
  const uint8_t* queued(size_t* count) const {
    *count = tail_ - head_;
    return queue_ + head_;
  }
  void sent(size_t count);
  size_t queued_count() const { return tail_ - head_; }

  bool telnet() const { return telnet_; }
  // The server refused COM-PORT-OPTION: the line is as the server set it.
  bool settings_refused() const { return com_port_refused_; }
  // The last baud rate the server reported, when it differs from the one
  // asked for; 0 when it agreed or has not answered.
  uint32_t server_baud() const;
  uint32_t asked_baud() const { return baud_; }
  // The mix-ups a user makes: a Telnet command heard on this connection
  // (an RFC 2217 server answers the offers at once), and a raw connection
  // whose server opened with a Telnet negotiation (its port is rfc2217://).
  bool heard_telnet() const { return heard_telnet_ || decoder_.in_command(); }
  // The server began a subnegotiation that has run on for longer than any
  // answer: whatever it sends now is taken as its body, not as data.
  static constexpr size_t UNENDED_SUBNEGOTIATION = 1024;
  bool unended_subnegotiation() const { return decoder_.subnegotiation_bytes() > UNENDED_SUBNEGOTIATION; }
  bool raw_server_speaks_telnet() const { return raw_telnet_; }

 private:
  struct Option {
    bool wanted = false;
    bool enabled = false;
    bool asked = false;  // our request is out, its answer not yet in
  };

  void command(const telnet::Command& command) override;
  void negotiate(uint8_t verb, uint8_t option);
  void answer(const uint8_t* body, size_t length);
  void send_line_settings();
  void send_baud();
  void send_modem();
  void com_port_command(uint8_t command, const uint8_t* value, size_t length);
  // Appends control bytes whole, or drops them when the queue is full (a
  // server that floods requests without reading its answers).
  void control(const uint8_t* bytes, size_t count);
  void compact();
  // One data byte into the queue, which has room for it.
  void append_data(uint8_t byte);
  // Moves kept data into the queue once the server has resumed.
  void release_held();
  bool queue_takes_data() const { return QUEUE_SIZE - tail_ + head_ >= CONTROL_ROOM + 2; }

  bool telnet_ = false;
  telnet::Decoder decoder_;
  Option ours_[256];    // what this side does (answers DO / DONT)
  Option theirs_[256];  // what the server does (answers WILL / WONT)
  bool com_port_refused_ = false;
  bool heard_telnet_ = false;
  bool raw_first_read_ = true;
  bool raw_telnet_ = false;
  bool suspended_ = false;
  uint32_t baud_ = 0;            // 0: the program has not chosen yet
  uint32_t reported_baud_ = 0;
  int baud_answers_due_ = 0;     // SET-BAUDRATE requests not yet answered
  bool modem_known_ = false;
  bool dtr_ = false;
  bool rts_ = false;
  uint8_t queue_[QUEUE_SIZE];
  size_t head_ = 0;
  size_t tail_ = 0;
  uint8_t held_[HOLD_SIZE];
  size_t held_head_ = 0;
  size_t held_count_ = 0;
};

}  // namespace host

#endif
