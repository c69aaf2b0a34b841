// The Telnet byte layer of a network serial port: takes IAC sequences out of
// the bytes a server sends (also when a sequence is split across reads) and
// doubles 0xFF in the bytes sent. Pure: no sockets, no allocation, and no
// input, well-formed or not, can make it write past its buffers.
#ifndef TARVIK_PLATFORM_COMMON_TELNET_CODEC_H
#define TARVIK_PLATFORM_COMMON_TELNET_CODEC_H

#include <cstddef>
#include <cstdint>

namespace host::telnet {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t OPTION_BINARY = 0, OPTION_SGA = 3, OPTION_COM_PORT = 44;

// A command found in the received bytes.
struct Command {
  uint8_t verb;           // WILL, WONT, DO, DONT or SB
  uint8_t option;
  const uint8_t* body;    // SB: the bytes between the option and IAC SE, unescaped
  size_t length;
  bool cut;               // SB: the body was longer than BODY_MAX; the rest is lost
};

struct CommandSink {
  virtual ~CommandSink() = default;
  virtual void command(const Command& command) = 0;
};

class Decoder {
 public:
  // The longest subnegotiation body kept; a COM-PORT-OPTION answer has at
  // most five bytes, a server's signature text is cut here.
  static constexpr size_t BODY_MAX = 64;

  // Takes count received bytes from in and writes the data among them to
  // out, which may be in itself (data never runs ahead of its input);
  // returns how many data bytes it wrote. Commands go to sink as they end.
  size_t feed(const uint8_t* in, size_t count, uint8_t* out, CommandSink& sink);

  // A command has begun and not yet ended.
  bool in_command() const { return state_ != DATA; }
  // The bytes of the subnegotiation under way so far (0 outside one; held
  // at its top): a server whose subnegotiation never ends swallows the data.
  size_t subnegotiation_bytes() const { return state_ >= SB_OPTION ? sb_bytes_ : 0; }

 private:
  enum State : uint8_t { DATA, AFTER_IAC, NEGOTIATION, SB_OPTION, SB_BODY, SB_AFTER_IAC };
  // An IAC in a subnegotiation that is neither doubled nor SE ends it
  // unfinished; the byte after it is read as a command.
  void command_byte(uint8_t byte);

  State state_ = DATA;
  uint8_t verb_ = 0;
  uint8_t option_ = 0;
  uint8_t body_[BODY_MAX];
  size_t length_ = 0;
  bool cut_ = false;
  size_t sb_bytes_ = 0;
};

// Appends byte to out as data (0xFF doubled); returns the bytes written, 0
// when room is short of them.
size_t encode_data(uint8_t byte, uint8_t* out, size_t room);

}  // namespace host::telnet

#endif
