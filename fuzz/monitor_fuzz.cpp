// monitor_command against a peer that answers with any bytes: replies of
// every kind and length, cut short or running on. The exchange ends within
// its time-outs, stores nothing outside packet_buffer (the sanitizers see
// that), sends exactly the packet with its checksum, and returns 0 or an
// error code of the table, the same as last_error.
//
// Input: the command number (taken modulo 17), packet bytes 1 to 6 (byte 4
// is the count of a write_block), then the reply.
#include <cstddef>
#include <cstdint>

#include "fuzz_pc.h"
#include "loader/errors.h"
#include "loader/monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  uint8_t command = uint8_t(data[0] % 17);
  fuzz::fresh_pc();
  fuzz::open_line();
  for (int i = 1; i <= 6; ++i) packet_buffer[i] = data[i];
  for (int i = 7; i < PACKET_BUFFER_SIZE; ++i) packet_buffer[i] = uint8_t(i);

  size_t length = packet_length[command];
  if (command == CMD_WRITE_BLOCK) length = length - 256 + packet_buffer[4];
  fuzz::Bytes reply(data + 7, data + size);
  pctest::Peer& peer = pctest::peer(1);
  // The reply follows the packet's last byte, its checksum.
  peer.on_byte = [&](uint8_t) {
    if (peer.received().size() == length + 1) peer.send(reply);
  };

  ErrorCode result = 0;
  pctest::RunResult run = pctest::run([&] { result = monitor_command(command); }, nullptr, 200);
  peer.on_byte = nullptr;

  fuzz::check(!run.stopped && !run.exited, "the exchange ends within its time-outs");
  fuzz::check(result < ERROR_CODE_COUNT, "the result is a code of the table");
  fuzz::check(result == last_error, "the result is left in last_error");
  const fuzz::Bytes& sent = peer.received();
  fuzz::check(sent.size() == length + 1, "the packet and its checksum are sent, nothing more");
  uint8_t sum = 0;
  for (uint8_t b : sent) sum = uint8_t(sum + b);
  fuzz::check(sum == 0, "the packet sums to 0");
  fuzz::check(length == 0 || sent[0] == command, "the packet starts with the command");
  return 0;
}
