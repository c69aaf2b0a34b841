// The command protocol of the target's monitor: one packet out, one reply
// back, through packet_buffer.
#include "loader/monitor.h"

#include "serial/line.h"
#include "serial/receive.h"

uint8_t packet_buffer[PACKET_BUFFER_SIZE];

// Bytes sent before the checksum, the command byte included. For
// write_block the entry stands for 256 data bytes; the packet's count byte
// replaces them.
const uint16_t packet_length[17] = {
    0, 261, 8, 5, 2, 6, 7, 1, 1, 0, 0, 2, 1, 4, 1, 0, 6,
};

namespace {

constexpr uint8_t REFUSAL_NO_RAM = 3;

// The error that a refusal code gives; 0 for none.
ErrorCode refusal_error(uint8_t refusal) {
  if (refusal == 1 || refusal == 2) return 14;
  if (refusal == REFUSAL_NO_RAM) return 21;
  if (refusal >= 4 && refusal <= 10) return ErrorCode(refusal + 18);
  return 0;
}

void store_error(ErrorCode code) {
  if (last_error == 0) last_error = code;
}

}  // namespace

void put_packet_address(uint32_t address) {
  packet_buffer[1] = uint8_t(address >> 16);
  packet_buffer[2] = uint8_t(address >> 8);
  packet_buffer[3] = uint8_t(address);
}

uint8_t read_line_byte() {
  while (!serial_wait()) {
  }
  return serial_get();
}

ErrorCode monitor_command(uint8_t command) {
  // Whatever the target sent before this exchange is stale. (While a
  // time-out is pending nothing can be taken; the flush below drops it.)
  while (!rx_timeout && serial_ready()) serial_get();
  last_error = 0;

  uint16_t length = packet_length[command];
  if (command == CMD_WRITE_BLOCK) length = uint16_t(length - 256 + packet_buffer[4]);
  packet_buffer[0] = command;

  uint8_t sum = 0;
  for (uint16_t i = 0; i < length; i++) {
    serial_put(packet_buffer[i]);
    sum = uint8_t(sum + packet_buffer[i]);
  }
  // The monitor cannot answer before it has the checksum, so anything that
  // arrives up to here is dropped, and the reply's time-out starts now.
  while (!uart_tx_empty()) {
  }
  serial_flush();
  serial_put(uint8_t(-sum));

  uint8_t kind = read_line_byte();
  if (kind == REPLY_ACK) return 0;
  uint8_t reply_sum = kind;
  uint8_t reply_length = read_line_byte();
  reply_sum = uint8_t(reply_sum + reply_length);

  if (kind == REPLY_DATA) {
    // A length byte can name at most 255 body bytes: packet_buffer holds them.
    for (uint16_t i = 0; i < reply_length; i++) {
      packet_buffer[i] = read_line_byte();
      reply_sum = uint8_t(reply_sum + packet_buffer[i]);
    }
  } else if (kind == REPLY_NAK) {
    uint8_t refusal = read_line_byte();
    reply_sum = uint8_t(reply_sum + refusal);
    // The length counts the refusal code; a length of 0 leaves no body.
    uint8_t body = reply_length == 0 ? 0 : uint8_t(reply_length - 1);
    for (uint16_t i = 0; i < body; i++) {
      packet_buffer[i] = read_line_byte();
      reply_sum = uint8_t(reply_sum + packet_buffer[i]);
    }
    if (refusal == REFUSAL_NO_RAM) {
      error_address = uint32_t(packet_buffer[1]) << 16 | uint32_t(packet_buffer[2]) << 8 |
                      packet_buffer[3];
    }
    store_error(refusal_error(refusal));
  } else {
    last_error = 14;
    return 14;
  }

  reply_sum = uint8_t(reply_sum + read_line_byte());
  if (reply_sum != 0) store_error(14);
  return last_error;
}
