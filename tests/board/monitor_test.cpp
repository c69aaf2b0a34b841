// The monitor's command packets and its replies: ACK, data reply and NAK
// with their checksums, refusals, no-RAM ranges, injected NAKs and the
// start of a program.
#include "board_wire.h"
#include "objwrite/object_writer.h"

namespace {

using board::BoardConfig;
using board::SimBoard;

// These tests hold the monitor to its wire protocol byte for byte: they send whole packets and
// compare the complete reply, then often look at board memory or the stage the board is in. Every
// test calls up() first, since board and wire are null until then. A packet ends in a byte that
// brings its sum to zero modulo 256, and so do the data and NAK replies, while an ACK is a bare
// 0x06.
class Monitor : public ::testing::Test {
 protected:
  // May be called again within a test to start over on a new board. The wire keeps a reference to
  // the board, so it has to be rebuilt after it. A failed assertion in bring_up_monitor leaves
  // only that helper, and the test goes on.
  void up(const BoardConfig& c = BoardConfig()) {
    config = c;
    board = std::make_unique<SimBoard>(config);
    wire = std::make_unique<Wire>(*board);
    wire->bring_up_monitor();
  }
  Bytes send(const Bytes& bytes) { return wire->send(bytes); }

  BoardConfig config;
  std::unique_ptr<SimBoard> board;
  // Declared after board so that it is destroyed first and its reference never dangles.
  std::unique_ptr<Wire> wire;
};

TEST_F(Monitor, WriteBlockStoresTheBytesAndAcknowledges) {
  up();
  // The packet exactly as the host sends it.
  EXPECT_EQ(send({0x01, 0x01, 0x23, 0x45, 0x03, 0xAA, 0xBB, 0xCC, 0x62}), Bytes{0x06});
  EXPECT_EQ(board->memory_at(0x12345), 0xAA);
  EXPECT_EQ(board->memory_at(0x12347), 0xCC);
  EXPECT_EQ(send(write_block(0x500, {})), Bytes{0x06});  // an empty block is fine

  Bytes full(255);
  for (size_t i = 0; i < full.size(); i++) full[i] = uint8_t(i ^ 0x5A);
  // 255 is the most the one-byte length can say. Byte 127 lands on 0xFFFFFF and byte 128 on
  // address 0.
  EXPECT_EQ(send(write_block(0xFFFF80, full)), Bytes{0x06});
  EXPECT_EQ(board->memory_at(0xFFFFFF), full[127]);
  EXPECT_EQ(board->memory_at(0x000000), full[128]);  // addresses wrap at 24 bits
}

TEST_F(Monitor, RangeChecksumAgreesWithTheWritersRule) {
  up();
  Bytes image(601);
  for (size_t i = 0; i < image.size(); i++) image[i] = uint8_t(i * 7 + 3);
  wire->load(0x10001, image);
  struct Case {
    uint32_t address;
    size_t length;
  } cases[] = {{0x10001, 601}, {0x10001, 602}, {0x10000, 602}, {0x10002, 1}, {0x10100, 0}, {0x30000, 300}};
  // The expected sum is taken from what the board's memory holds, not from image, because some
  // ranges start a byte before the image, end a byte after it or miss it altogether.
  for (const Case& c : cases) {
    Bytes memory;
    for (size_t i = 0; i < c.length; i++) memory.push_back(board->memory_at(uint32_t(c.address + i)));
    uint16_t expected = objwrite::image_checksum(c.address, memory);
    Bytes reply = send(range_checksum(c.address, uint16_t(c.length)));
    EXPECT_EQ(reply, with_checksum({0x02, 0x02, uint8_t(expected >> 8), uint8_t(expected)}))
        << std::hex << c.address << " " << c.length;
  }
}

TEST_F(Monitor, AWrongPacketChecksumIsRefusedWithCode1) {
  up();
  Bytes packet = write_block(0x1000, {1, 2, 3});
  packet.back() ^= 0xFF;
  EXPECT_EQ(send(packet), (Bytes{0x15, 0x01, 0x01, 0xE9}));
  EXPECT_EQ(board->memory_at(0x1000), 0);
  Bytes range = range_checksum(0x1000, 4);
  // Changes the low length byte from 4 to 5 under the old checksum.
  range[5] ^= 1;
  EXPECT_EQ(send(range), (Bytes{0x15, 0x01, 0x01, 0xE9}));
  EXPECT_EQ(send(write_block(0x1000, {1, 2, 3})), Bytes{0x06});  // the next packet is taken
}

TEST_F(Monitor, CommandsItDoesNotServeAreRefusedWithCode2) {
  up();
  // Command 2 has 8 bytes before its checksum, command 0 just its own.
  EXPECT_EQ(send(with_checksum({0x02, 1, 2, 3, 4, 5, 6, 7})), (Bytes{0x15, 0x01, 0x02, 0xE8}));
  EXPECT_EQ(send(with_checksum({0x00})), (Bytes{0x15, 0x01, 0x02, 0xE8}));
  EXPECT_EQ(send(Bytes{0x41, 0x13, 0xFF}), Bytes{});  // no command numbers: ignored
  // A normal answer here shows that the ignored bytes did not begin a packet.
  EXPECT_EQ(send(range_checksum(0, 2)), (Bytes{0x02, 0x02, 0x00, 0x00, 0xFC}));
}

TEST_F(Monitor, WritesIntoNoRamAreRefusedWithTheAddress) {
  BoardConfig c;
  c.no_ram = {{0x18000, 0x1FFFF}};
  up(c);
  EXPECT_EQ(send(write_block(0x18000, {1})), with_checksum({0x15, 0x05, 0x03, 0x00, 0x01, 0x80, 0x00}));
  // A block that runs into the hole names its first address there and
  // stores nothing.
  EXPECT_EQ(send(write_block(0x17FFE, {1, 2, 3, 4})), with_checksum({0x15, 0x05, 0x03, 0x00, 0x01, 0x80, 0x00}));
  EXPECT_EQ(board->memory_at(0x17FFE), 0);
  // These two bytes end at 0x17FFF, just below the hole; the next write starts just above its
  // inclusive end.
  EXPECT_EQ(send(write_block(0x17FFE, {1, 2})), Bytes{0x06});
  EXPECT_EQ(send(write_block(0x20000, {9})), Bytes{0x06});
}

TEST_F(Monitor, TheNthWriteBlockGetsTheInjectedNak) {
  struct Case {
    uint8_t code;
    int length;
    Bytes nak;  // before the checksum
  } cases[] = {
      {3, -1, {0x15, 0x05, 0x03, 0x00, 0x00, 0x02, 0x00}},  // the block's address
      {5, -1, {0x15, 0x01, 0x05}},
      {12, 1, {0x15, 0x01, 0x0C}},
      {3, 0, {0x15, 0x00, 0x03}},
      {3, 3, {0x15, 0x03, 0x03, 0x00, 0x00}},
  };
  // A length of -1 leaves the NAK its natural size. Other values go into the length byte as given,
  // and even 0 still sends the code.
  for (const Case& c : cases) {
    BoardConfig config;
    config.nak_at = 2;
    config.nak_code = c.code;
    config.nak_length = c.length;
    up(config);
    EXPECT_EQ(send(write_block(0x100, {1, 2})), Bytes{0x06});
    EXPECT_EQ(send(write_block(0x200, {3, 4})), with_checksum(c.nak)) << int(c.code) << "/" << c.length;
    EXPECT_EQ(board->memory_at(0x200), 0);
    // The same block is now accepted: the injection hits one block only.
    EXPECT_EQ(send(write_block(0x200, {3, 4})), Bytes{0x06});
  }
}

TEST_F(Monitor, AnInjectedNakOfFullLengthCarries254BodyBytes) {
  BoardConfig config;
  config.nak_at = 1;
  config.nak_code = 1;
  config.nak_length = 255;
  up(config);
  Bytes reply = send(write_block(0x100, {1}));
  // Two header bytes, a body of 255 that starts with the code, and the checksum.
  ASSERT_EQ(reply.size(), 2u + 255u + 1u);
  EXPECT_EQ(reply[0], 0x15);
  EXPECT_EQ(reply[1], 0xFF);
  EXPECT_EQ(reply[2], 0x01);
  EXPECT_EQ(sum8(reply), 0);
}

TEST_F(Monitor, APacketThatStopsHalfWayIsDropped) {
  up();
  send(Bytes{0x01, 0x00, 0x10});
  // Simulated time only. Without the drop, the next packet would be swallowed as the rest of this
  // one.
  wire->wait_ns(2'000'000'000);
  EXPECT_EQ(send(write_block(0x1000, {7})), Bytes{0x06});
  EXPECT_EQ(board->memory_at(0x1000), 7);
}

TEST_F(Monitor, StartProgramRunsTheUtilitiesOnlyWhereTheirImageLies) {
  up();
  Bytes image = board::utilities_image();
  wire->load(0x30000, image);
  // The start is acknowledged even though nothing runnable lies there, so only the stage tells the
  // outcome.
  EXPECT_EQ(send(start_program(0x30001)), Bytes{0x06});
  EXPECT_EQ(board->stage(), SimBoard::Stage::halted);
  EXPECT_EQ(send(Bytes{0x30}), Bytes{});
  EXPECT_EQ(send(range_checksum(0, 2)), Bytes{});

  board->reset();
  wire->bring_up_monitor();
  // No second load is needed, as memory survives the reset.
  Bytes reply = send(start_program(0x30000));
  EXPECT_EQ(as_text(reply), "\x06\r\nTARVIK SIM FLASH UTILITIES 1.0\r\n> ");
  EXPECT_EQ(board->stage(), SimBoard::Stage::utilities);
}

TEST_F(Monitor, ADamagedImageDoesNotStart) {
  up();
  Bytes image = board::utilities_image();
  wire->load(0x30000, image);
  EXPECT_EQ(send(write_block(0x30000 + 3000, {uint8_t(image[3000] ^ 1)})), Bytes{0x06});
  EXPECT_EQ(send(start_program(0x30000)), Bytes{0x06});
  EXPECT_EQ(board->stage(), SimBoard::Stage::halted);
}

TEST_F(Monitor, SilenceAfterSoManyBytes) {
  BoardConfig c;
  // Wake-up, stream and greeting, then one range_checksum of 7 bytes.
  c.silent_after_received = long(1 + board::boot_stream().size() + 1 + 7);
  up(c);
  // The seventh byte uses up the allowance, yet its full reply still comes.
  EXPECT_EQ(send(range_checksum(0, 2)).size(), 5u);
  EXPECT_EQ(send(range_checksum(0, 2)), Bytes{});
  board->reset();  // counting starts again
  wire->bring_up_monitor();

  BoardConfig sent;
  sent.silent_after_sent = 1 + 1 + 3;  // the id, 0xAA and three bytes of a reply
  up(sent);
  EXPECT_EQ(send(range_checksum(0, 2)), (Bytes{0x02, 0x02, 0x00}));
}

}  // namespace
