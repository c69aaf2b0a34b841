#include "platform/common/telnet_codec.h"

#include <cstdint>

namespace host::telnet {

void Decoder::command_byte(uint8_t byte) {
  if (byte >= WILL && byte <= DONT) {
    verb_ = byte;
    state_ = NEGOTIATION;
  } else if (byte == SB) {
    length_ = 0;
    cut_ = false;
    sb_bytes_ = 0;
    state_ = SB_OPTION;
  } else {
    // NOP, GA, DM, BREAK, AYT and the like ask nothing of a serial line; a
    // byte below SE after IAC is no command at all. Both are dropped.
    state_ = DATA;
  }
}

size_t Decoder::feed(const uint8_t* in, size_t count, uint8_t* out, CommandSink& sink) {
  size_t written = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t byte = in[i];
    if (state_ >= SB_OPTION && sb_bytes_ != SIZE_MAX) ++sb_bytes_;
    switch (state_) {
      case DATA:
        if (byte == IAC) {
          state_ = AFTER_IAC;
        } else {
          out[written++] = byte;
        }
        break;
      case AFTER_IAC:
        if (byte == IAC) {
          out[written++] = IAC;
          state_ = DATA;
        } else {
          command_byte(byte);
        }
        break;
      case NEGOTIATION: {
        Command found{verb_, byte, nullptr, 0, false};
        state_ = DATA;
        sink.command(found);
        break;
      }
      case SB_OPTION:
        option_ = byte;
        state_ = SB_BODY;
        break;
      case SB_BODY:
        if (byte == IAC) {
          state_ = SB_AFTER_IAC;
        } else if (length_ < BODY_MAX) {
          body_[length_++] = byte;
        } else {
          cut_ = true;
        }
        break;
      case SB_AFTER_IAC:
        if (byte == IAC) {
          if (length_ < BODY_MAX) {
            body_[length_++] = IAC;
          } else {
            cut_ = true;
          }
          state_ = SB_BODY;
        } else if (byte == SE) {
          Command found{SB, option_, body_, length_, cut_};
          state_ = DATA;
          sink.command(found);
        } else {
          command_byte(byte);
        }
        break;
    }
  }
  return written;
}

size_t encode_data(uint8_t byte, uint8_t* out, size_t room) {
  size_t needed = byte == IAC ? 2 : 1;
  if (room < needed) return 0;
  out[0] = byte;
  if (needed == 2) out[1] = IAC;
  return needed;
}

}  // namespace host::telnet
