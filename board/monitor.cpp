#include "monitor.h"

namespace board {

namespace {

// Bytes of each command's packet before its checksum, the command byte
// included; indexed by command number. write_block's entry stands for 256
// data bytes: its count byte (packet byte 4) gives the real number.
constexpr uint16_t PACKET_LENGTHS[LAST_COMMAND + 1] = {
    0, 261, 8, 5, 2, 6, 7, 1, 1, 0, 0, 2, 1, 4, 1, 0, 6,
};
constexpr size_t WRITE_BLOCK_HEADER = 5;  // command, address, count

void put_with_checksum(ByteQueue& out, const std::vector<uint8_t>& reply) {
  uint8_t sum = 0;
  for (uint8_t b : reply) {
    out.put(b);
    sum = uint8_t(sum + b);
  }
  out.put(uint8_t(-sum));
}

}  // namespace

void Monitor::reset() {
  packet_.clear();
  in_packet_ = false;
  write_blocks_ = 0;
  start_requested_ = false;
}

void Monitor::take(uint8_t byte, uint64_t now_ns) {
  if (in_packet_ && now_ns - last_byte_ns_ > PACKET_TIMEOUT_NS) in_packet_ = false;
  last_byte_ns_ = now_ns;

  if (!in_packet_) {
    if (byte == GREETING) {
      out_.put(GREETING_ANSWER);
    } else if (byte <= LAST_COMMAND) {
      begin_packet(byte);
    }
    return;  // anything else is no command: ignored
  }
  packet_.push_back(byte);
  if (packet_.size() == packet_length() + 1) {
    in_packet_ = false;
    serve_packet();
  }
}

void Monitor::begin_packet(uint8_t command) {
  packet_.assign(1, command);
  in_packet_ = true;
}

// The number of bytes before the checksum. Until write_block's count byte
// has come, its header is all that is known.
size_t Monitor::packet_length() const {
  uint8_t command = packet_[0];
  if (command == CMD_WRITE_BLOCK) {
    if (packet_.size() <= WRITE_BLOCK_HEADER) return WRITE_BLOCK_HEADER;
    return WRITE_BLOCK_HEADER + packet_[4];
  }
  size_t length = PACKET_LENGTHS[command];
  return length == 0 ? 1 : length;  // the command byte is always there
}

uint32_t Monitor::address() const {
  return uint32_t(packet_[1]) << 16 | uint32_t(packet_[2]) << 8 | packet_[3];
}

void Monitor::serve_packet() {
  uint8_t sum = 0;
  for (uint8_t b : packet_) sum = uint8_t(sum + b);
  if (sum != 0) return send_nak(REFUSAL_BAD_CHECKSUM, {});

  switch (packet_[0]) {
    case CMD_WRITE_BLOCK:
      return write_block();
    case CMD_RANGE_CHECKSUM:
      return range_checksum();
    case CMD_START_PROGRAM:
      return start_program();
    default:
      return send_nak(REFUSAL_UNKNOWN_COMMAND, {});
  }
}

void Monitor::write_block() {
  write_blocks_++;
  uint32_t start = address();
  uint8_t count = packet_[4];
  if (config_.nak_at != 0 && write_blocks_ == config_.nak_at) return send_injected_nak(start);

  // All or nothing: a block that touches a hole in RAM stores no byte.
  for (uint32_t i = 0; i < count; i++) {
    uint32_t a = (start + i) & ADDRESS_MASK;
    if (!memory_.is_ram(a)) {
      return send_nak(REFUSAL_NO_RAM, {0, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)});
    }
  }
  for (uint32_t i = 0; i < count; i++) memory_.write(start + i, packet_[WRITE_BLOCK_HEADER + i]);
  if (count != 0) memory_changed = true;
  out_.put(REPLY_ACK);
}

void Monitor::range_checksum() {
  uint32_t length = uint32_t(packet_[4]) << 8 | packet_[5];
  uint16_t sum = memory_.range_checksum(address(), length);
  put_with_checksum(out_, {REPLY_DATA, 2, uint8_t(sum >> 8), uint8_t(sum)});
}

// Packet bytes 4 to 6 carry nothing this monitor needs.
void Monitor::start_program() {
  out_.put(REPLY_ACK);
  start_requested_ = true;
  start_address_ = address();
}

void Monitor::send_nak(uint8_t refusal, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> reply{REPLY_NAK, uint8_t(body.size() + 1), refusal};
  reply.insert(reply.end(), body.begin(), body.end());
  put_with_checksum(out_, reply);
}

// The refusal a test asked for, with the length byte it asked for; for
// code 3 the block's address fills body bytes 1 to 3 as far as they go.
void Monitor::send_injected_nak(uint32_t address) {
  int length = config_.nak_length;
  if (length < 0) length = config_.nak_code == REFUSAL_NO_RAM ? 5 : 1;
  if (length > 255) length = 255;
  std::vector<uint8_t> body(length == 0 ? 0 : size_t(length - 1), 0);
  if (config_.nak_code == REFUSAL_NO_RAM) {
    const uint8_t bytes[3] = {uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
    for (size_t i = 0; i < 3 && i + 1 < body.size(); i++) body[i + 1] = bytes[i];
  }
  std::vector<uint8_t> reply{REPLY_NAK, uint8_t(length), config_.nak_code};
  reply.insert(reply.end(), body.begin(), body.end());
  put_with_checksum(out_, reply);
}

}  // namespace board
