/*
 * Turns a serial port's data and settings into a byte stream for a socket and back, either raw or
 * with Telnet escaping and COM-PORT-OPTION commands. Outgoing data and control bytes share one
 * linear queue between head_ and tail_, which the caller drains, reporting progress through
 * sent(). Received bytes pass through the decoder, which calls back into command(), and from there
 * negotiate() or answer(). Data sent while the server holds the line waits in a separate ring
 * until a resume, and enough drained queue, let it move on.
 */
#include "platform/common/rfc2217_session.h"

#include <cstring>

namespace host {

using namespace telnet;

// baud_, modem_known_, dtr_ and rts_ are not reset, so send_line_settings() can repeat the
// program's choices on the new connection.
void Rfc2217Session::start(bool telnet) {
  telnet_ = telnet;
  decoder_ = Decoder();
  for (Option& option : ours_) option = Option();
  for (Option& option : theirs_) option = Option();
  com_port_refused_ = false;
  heard_telnet_ = false;
  raw_first_read_ = true;
  raw_telnet_ = false;
  suspended_ = false;
  reported_baud_ = 0;
  baud_answers_due_ = 0;
  head_ = tail_ = 0;
  held_head_ = held_count_ = 0;  // kept for a connection that is gone
  if (!telnet_) return;
  ours_[OPTION_COM_PORT].wanted = ours_[OPTION_BINARY].wanted = ours_[OPTION_SGA].wanted = true;
  theirs_[OPTION_BINARY].wanted = theirs_[OPTION_SGA].wanted = true;
  const uint8_t offers[] = {IAC, WILL, OPTION_COM_PORT, IAC, WILL, OPTION_BINARY, IAC, DO, OPTION_BINARY,
                            IAC, WILL, OPTION_SGA,      IAC, DO,   OPTION_SGA};
  control(offers, sizeof offers);
  // Marks the offers as out, so that negotiate() takes the server's agreement as their answer and
  // sends no reply to it.
  ours_[OPTION_COM_PORT].asked = ours_[OPTION_BINARY].asked = ours_[OPTION_SGA].asked = true;
  theirs_[OPTION_BINARY].asked = theirs_[OPTION_SGA].asked = true;
  send_line_settings();
}

void Rfc2217Session::set_baud(uint32_t bits_per_second) {
  baud_ = bits_per_second;
  if (telnet_) send_baud();
}

void Rfc2217Session::set_modem(bool dtr, bool rts) {
  modem_known_ = true;
  dtr_ = dtr;
  rts_ = rts;
  if (telnet_) send_modem();
}

void Rfc2217Session::send_line_settings() {
  // 8N1 without flow control: XON and XOFF are the program's own bytes.
  const uint8_t eight = 8, none = com_port::PARITY_NO_BIT, one = com_port::STOPSIZE_ONE_BIT;
  const uint8_t no_flow = com_port::CONTROL_NO_FLOW, no_flow_in = com_port::CONTROL_NO_FLOW_INBOUND;
  const uint8_t no_notices = 0;
  if (baud_ != 0) send_baud();
  com_port_command(com_port::SET_DATASIZE, &eight, 1);
  com_port_command(com_port::SET_PARITY, &none, 1);
  com_port_command(com_port::SET_STOPSIZE, &one, 1);
  com_port_command(com_port::SET_CONTROL, &no_flow, 1);
  com_port_command(com_port::SET_CONTROL, &no_flow_in, 1);
  // The modem and line states are not shown: the server need not report them.
  com_port_command(com_port::SET_LINESTATE_MASK, &no_notices, 1);
  com_port_command(com_port::SET_MODEMSTATE_MASK, &no_notices, 1);
  if (modem_known_) send_modem();
}

void Rfc2217Session::send_baud() {
  // The rate goes out high byte first: 115200 is 0x0001C200, sent as 00 01 C2 00.
  const uint8_t value[4] = {uint8_t(baud_ >> 24), uint8_t(baud_ >> 16), uint8_t(baud_ >> 8),
                            uint8_t(baud_)};
  com_port_command(com_port::SET_BAUDRATE, value, 4);
  ++baud_answers_due_;
}

void Rfc2217Session::send_modem() {
  const uint8_t dtr = dtr_ ? com_port::CONTROL_DTR_ON : com_port::CONTROL_DTR_OFF;
  const uint8_t rts = rts_ ? com_port::CONTROL_RTS_ON : com_port::CONTROL_RTS_OFF;
  com_port_command(com_port::SET_CONTROL, &dtr, 1);
  com_port_command(com_port::SET_CONTROL, &rts, 1);
}

void Rfc2217Session::com_port_command(uint8_t command, const uint8_t* value, size_t length) {
  // Sized for the worst case: four opening bytes, four value bytes that each double when escaped,
  // and two closing bytes, 14 in all.
  uint8_t message[3 + 1 + 2 * 4 + 2] = {IAC, SB, OPTION_COM_PORT, command};
  size_t at = 4;
  for (size_t i = 0; i < length && i < 4; ++i) at += encode_data(value[i], message + at, 2);
  message[at++] = IAC;
  message[at++] = SE;
  control(message, at);
}

size_t Rfc2217Session::receive(uint8_t* bytes, size_t count) {
  if (!telnet_) {
    if (raw_first_read_ && count > 0) {
      raw_first_read_ = false;
      // The four negotiation verbs have consecutive codes, so one range test covers them.
      raw_telnet_ = count >= 2 && bytes[0] == IAC && bytes[1] >= WILL && bytes[1] <= DONT;
    }
    return count;
  }
  return decoder_.feed(bytes, count, bytes, *this);
}

void Rfc2217Session::command(const Command& command) {
  heard_telnet_ = true;
  if (command.verb == SB) {
    if (command.option == OPTION_COM_PORT && !command.cut) answer(command.body, command.length);
    return;  // other options' subnegotiations were never asked for
  }
  negotiate(command.verb, command.option);
}

// Each side keeps, for every option, whether it is on and whether a request
// of its own is out; a request that matches the state is not answered, so
// no two peers can answer each other for ever.
void Rfc2217Session::negotiate(uint8_t verb, uint8_t option) {
  bool about_us = verb == DO || verb == DONT;
  bool on = verb == DO || verb == WILL;
  Option& state = about_us ? ours_[option] : theirs_[option];
  uint8_t yes = about_us ? WILL : DO, no = about_us ? WONT : DONT;
  // Kept before the flag is cleared: it tells an answer to our own request, which needs no reply,
  // from a request the server started.
  bool was_asked = state.asked;
  state.asked = false;
  if (on) {
    if (state.enabled) return;
    if (state.wanted) {
      state.enabled = true;
      if (!was_asked) {
        const uint8_t reply[] = {IAC, yes, option};
        control(reply, sizeof reply);
      }
    } else {
      const uint8_t reply[] = {IAC, no, option};
      control(reply, sizeof reply);
    }
  } else {
    // Stands ahead of the enabled check because a refused offer was never enabled, and the return
    // below would leave the refusal unrecorded.
    if (about_us && option == OPTION_COM_PORT) {
      com_port_refused_ = true;
      baud_answers_due_ = 0;
    }
    if (!state.enabled) return;
    state.enabled = false;
    const uint8_t reply[] = {IAC, no, option};
    control(reply, sizeof reply);
  }
}

void Rfc2217Session::answer(const uint8_t* body, size_t length) {
  if (length == 0) return;
  switch (body[0]) {
    case com_port::SERVER_ANSWER + com_port::SET_BAUDRATE:
      if (length < 5) return;
      reported_baud_ = uint32_t(body[1]) << 24 | uint32_t(body[2]) << 16 | uint32_t(body[3]) << 8 |
                       uint32_t(body[4]);
      // A server may report a rate unasked; the test keeps the count from going below zero.
      if (baud_answers_due_ > 0) --baud_answers_due_;
      break;
    case com_port::SERVER_ANSWER + com_port::FLOWCONTROL_SUSPEND:
      suspended_ = true;
      break;
    case com_port::SERVER_ANSWER + com_port::FLOWCONTROL_RESUME:
      suspended_ = false;
      release_held();
      break;
    default:
      break;  // the other settings' echoes, line and modem states
  }
}

// With nothing else outstanding, requests for 9600 and then 115200 leave two answers due. After
// the first answer one is still due, so the result is 0; if the second reports 57600, the result
// is 57600.
uint32_t Rfc2217Session::server_baud() const {
  // While answers to earlier requests are still on their way, the last one
  // in may be about a rate the program has left.
  if (baud_answers_due_ != 0 || reported_baud_ == 0 || reported_baud_ == baud_) return 0;
  return reported_baud_;
}

bool Rfc2217Session::can_send() const {
  if (suspended_ || held_count_ > 0) return held_count_ < HOLD_SIZE;
  return queue_takes_data();
}

bool Rfc2217Session::send(uint8_t byte) {
  if (!can_send()) return false;
  // Bytes still held after a resume also send new ones to the ring, since a byte queued directly
  // would overtake them.
  if (suspended_ || held_count_ > 0) {
    // The index wraps: with held_head_ at 4090 and 10 bytes held, the next goes to 4100 % 4096 =
    // 4.
    held_[(held_head_ + held_count_) % HOLD_SIZE] = byte;
    ++held_count_;
    release_held();
    return true;
  }
  append_data(byte);
  return true;
}

void Rfc2217Session::append_data(uint8_t byte) {
  // queue_takes_data() also counts the space in front of head_, which can be written only after
  // compacting. An escaped byte may need two places.
  if (QUEUE_SIZE - tail_ < 2) compact();
  if (telnet_) {
    tail_ += encode_data(byte, queue_ + tail_, QUEUE_SIZE - tail_);
  } else {
    queue_[tail_++] = byte;
  }
}

void Rfc2217Session::release_held() {
  while (!suspended_ && held_count_ > 0 && queue_takes_data()) {
    append_data(held_[held_head_]);
    held_head_ = (held_head_ + 1) % HOLD_SIZE;
    --held_count_;
  }
  if (held_count_ == 0) held_head_ = 0;
}

void Rfc2217Session::control(const uint8_t* bytes, size_t count) {
  if (QUEUE_SIZE - tail_ < count) compact();
  // Still too little room after compacting drops the message; half a command would make the server
  // misread what follows.
  if (QUEUE_SIZE - tail_ < count) return;
  std::memcpy(queue_ + tail_, bytes, count);
  tail_ += count;
}

void Rfc2217Session::sent(size_t count) {
  // Clamped to what is queued, so head_ cannot pass tail_ and the unsigned difference cannot wrap.
  head_ += count < tail_ - head_ ? count : tail_ - head_;
  if (head_ == tail_) head_ = tail_ = 0;
  // Held data that found the queue too full at the resume moves on here, as the socket frees room.
  release_held();
}

// Moves the queued bytes to the front, only when the end has run short.
void Rfc2217Session::compact() {
  if (head_ == 0) return;
  // The regions may overlap, hence memmove. A pointer from an earlier queued() no longer matches
  // the queue after this.
  std::memmove(queue_, queue_ + head_, tail_ - head_);
  tail_ -= head_;
  head_ = 0;
}

}  // namespace host
