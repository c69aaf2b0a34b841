// The monitor exchange: the packet on the wire, the three kinds of reply,
// refusal codes, time-outs and the bounds of packet_buffer.
#include "loader_fixture.h"

namespace {

// The tests fill packet_buffer from index 1 with the parameters, choose the target's reply with
// answer_with, and let command run one exchange. Index 0 belongs to monitor_command, which puts
// the command byte there.
class MonitorTest : public MonitorUpTest {
 protected:
  ErrorCode command(uint8_t number) {
    // 0xEE is none of the codes expected here, so an exchange that does not finish cannot pass for
    // a result.
    ErrorCode result = 0xEE;
    run([&] { result = monitor_command(number); });
    return result;
  }
  void answer_with(const Bytes& reply) {
    // The reply is captured by value: the target calls the lambda later, when the caller's
    // temporary is gone.
    target.answer = [reply](const FakeTarget::Packet&) { return reply; };
  }
};

// The count byte 0x03 after the three address bytes decides how many data bytes follow. The eight
// bytes before the checksum add up to 0x29E; 0x62 brings the low byte 0x9E to zero.
TEST_F(MonitorTest, WriteBlockGoesOutWithItsCountAndChecksum) {
  const uint8_t parameters[] = {0x01, 0x23, 0x45, 0x03, 0xAA, 0xBB, 0xCC};
  std::memcpy(packet_buffer + 1, parameters, sizeof parameters);
  EXPECT_EQ(command(CMD_WRITE_BLOCK), 0);
  EXPECT_EQ(wire(), (Bytes{0x01, 0x01, 0x23, 0x45, 0x03, 0xAA, 0xBB, 0xCC, 0x62}));
}

// Here the byte after the address, 0x99, is no count: the length is fixed at seven whatever it
// holds. The sum is 0x1AE, so the checksum is 0x52.
TEST_F(MonitorTest, StartProgramAlwaysSendsSevenBytesAndTheChecksum) {
  const uint8_t parameters[] = {0x00, 0x10, 0x00, 0x99, 0x88, 0x77};
  std::memcpy(packet_buffer + 1, parameters, sizeof parameters);
  EXPECT_EQ(command(CMD_START_PROGRAM), 0);
  ASSERT_EQ(target.packets.size(), 1u);
  EXPECT_EQ(target.packets[0].bytes, (Bytes{0x06, 0x00, 0x10, 0x00, 0x99, 0x88, 0x77, 0x52}));
  EXPECT_TRUE(target.packets[0].sums_to_zero());
}

// An acknowledgement is the single byte 0x06, without length or checksum. Reading further would
// swallow the first byte the started program prints.
TEST_F(MonitorTest, AckEndsTheExchangeAndLeavesTheNextByte) {
  answer_with({0x06, 0x41});
  EXPECT_EQ(command(CMD_START_PROGRAM), 0);
  run([] {
    // The byte may still be on the line when the exchange returns. Waiting inside run keeps the
    // modelled time going and lets its tick limit end a wait that would otherwise hang.
    while (!serial_ready()) {
    }
  });
  EXPECT_EQ(serial_get(), 0x41);
}

// The marker 0x02 and the length are not stored, so the body starts at index 0 and overwrites the
// command that was sent.
TEST_F(MonitorTest, DataReplyBodyLandsInPacketBuffer) {
  answer_with({0x02, 0x02, 0x12, 0x34, 0xB6});
  EXPECT_EQ(command(CMD_RANGE_CHECKSUM), 0);
  EXPECT_EQ(packet_buffer[0], 0x12);
  EXPECT_EQ(packet_buffer[1], 0x34);
}

// Length 5 covers the code 3 and four bytes after it. The address is the last three of these, high
// byte first: 01 80 00. The byte before them is not part of it, or the result would be 0x1018000.
TEST_F(MonitorTest, NoRamRefusalNamesTheAddress) {
  answer_with({0x15, 0x05, 0x03, 0x01, 0x01, 0x80, 0x00, 0x61});
  EXPECT_EQ(command(CMD_WRITE_BLOCK), 21);
  EXPECT_EQ(last_error, 21);
  EXPECT_EQ(error_address, 0x18000u);
}

struct ReplyCase {
  const char* name;
  Bytes reply;
  ErrorCode result;
};
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class MonitorReplyTest : public MonitorTest, public ::testing::WithParamInterface<ReplyCase> {};

// The return value and last_error must agree, for success as well as for a failure.
TEST_P(MonitorReplyTest, GivesItsCode) {
  answer_with(GetParam().reply);
  EXPECT_EQ(command(CMD_RANGE_CHECKSUM), GetParam().result);
  EXPECT_EQ(last_error, GetParam().result);
}

// Refusal codes 3, 5 and 10 become errors by adding 18, while 0 and 12 count as success and 1
// gives the general 14. A wrong checksum also gives 14, but does not replace an error already
// found. In the last case the length is 0, yet the byte 0x0C is still read as the code and counted
// in the sum.
INSTANTIATE_TEST_SUITE_P(
    Replies, MonitorReplyTest,
    ::testing::Values(ReplyCase{"RefusalFive", {0x15, 0x01, 0x05, 0xE5}, 23},
                      ReplyCase{"RefusalTen", {0x15, 0x01, 0x0A, 0xE0}, 28},
                      ReplyCase{"RefusalTwelveIsNoError", {0x15, 0x01, 0x0C, 0xDE}, 0},
                      ReplyCase{"RefusalZeroIsNoError", {0x15, 0x01, 0x00, 0xEA}, 0},
                      ReplyCase{"RefusalOne", {0x15, 0x01, 0x01, 0xE9}, 14},
                      ReplyCase{"RefusalTwelveBadChecksum", {0x15, 0x01, 0x0C, 0xDF}, 14},
                      // The refusal is found first and stays.
                      ReplyCase{"RefusalFiveBadChecksum", {0x15, 0x01, 0x05, 0x00}, 23},
                      ReplyCase{"DataBadChecksum", {0x02, 0x02, 0x12, 0x34, 0xB7}, 14},
                      ReplyCase{"OtherFirstByte", {0x41, 0x42}, 14},
                      ReplyCase{"NakWithoutLength", {0x15, 0x00, 0x0C, 0xDF}, 0}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// The bounds are in timer ticks. At the PC's usual 18.2 a second, 11 to 13 ticks are about 0.6 to
// 0.7 seconds.
TEST_F(MonitorTest, SilentTargetTimesOut) {
  answer_with({});
  uint32_t start = pctest::ticks();
  EXPECT_EQ(command(CMD_RANGE_CHECKSUM), 14);
  EXPECT_GT(pctest::ticks() - start, 10u);
  EXPECT_LT(pctest::ticks() - start, 14u);
}

// The stale bytes look like the start of refusal 5. The two ticks let them reach the receive
// buffer first; if the exchange did not drop them, it would read them as its reply instead of the
// 0x06.
TEST_F(MonitorTest, StaleInputBeforeTheExchangeIsDropped) {
  pctest::peer(1).send(Bytes{0x15, 0x01, 0x05});
  run([] { pctest::advance_ticks(2); });
  answer_with({0x06});
  EXPECT_EQ(command(CMD_START_PROGRAM), 0);
}

// 255 is the largest length a reply can state. In a refusal the code takes one of these bytes and
// is not stored, so 254 land in the buffer and index 254 must keep its fill value.
TEST_F(MonitorTest, LongestRepliesStayInsidePacketBuffer) {
  std::memset(packet_buffer, 0x5A, sizeof packet_buffer);
  Bytes body = counting(254, 1);
  answer_with(FakeTarget::nak(0x0C, body));
  EXPECT_EQ(command(CMD_RANGE_CHECKSUM), 0);
  EXPECT_EQ(Bytes(packet_buffer, packet_buffer + 254), body);
  EXPECT_EQ(packet_buffer[254], 0x5A);

  // A data reply has no code byte, so all 255 bytes are stored, one more than above. Starting at 7
  // instead of 1 tells them from the body left by the first reply.
  Bytes data = counting(255, 7);
  Bytes reply{0x02, 0xFF};
  reply.insert(reply.end(), data.begin(), data.end());
  answer_with(FakeTarget::with_checksum(reply));
  EXPECT_EQ(command(CMD_RANGE_CHECKSUM), 0);
  EXPECT_EQ(Bytes(packet_buffer, packet_buffer + 255), data);
  EXPECT_EQ(packet_buffer[255], 0x5A);
}

// With length 0 there is no body at all. Taking one off for the code must not wrap round to 255
// stored bytes.
TEST_F(MonitorTest, NakWithoutLengthStoresNothing) {
  std::memset(packet_buffer, 0x5A, sizeof packet_buffer);
  answer_with({0x15, 0x00, 0x0C, 0xDF});
  EXPECT_EQ(command(CMD_RANGE_CHECKSUM), 0);
  EXPECT_EQ(packet_buffer[0], 0x10);  // the command byte, untouched by the reply
  EXPECT_EQ(packet_buffer[1], 0x5A);
}

}  // namespace
