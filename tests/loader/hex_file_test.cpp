// Intel HEX files: records, bases, blocks, the closing newline, and the
// scan that lets a HEX FLASH file be checked against target memory.
#include "loader_fixture.h"

namespace {

using objwrite::hex_record;

// Every test here starts on a freshly reset PC with a FakeTarget already in its monitor stage, so
// a load's effect is read from target.packets and a scan's from the image_ globals.
class HexFileTest : public MonitorUpTest {};

// A character that is no hex digit comes back as a value above 15, which is how a caller can tell
// it from a digit. Letters are folded to upper case first, so 'g' (0x67) comes back as 'G' (0x47).
TEST(HexDigitValue, DigitsLettersAndTheRest) {
  const struct {
    uint8_t c, value;
  } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}, {'g', 'G'}, {' ', ' '}, {0xFF, 0xFF}};
  for (const auto& c : cases) EXPECT_EQ(hex_digit_value(c.c), c.value) << int(c.c);
}

struct HexCase {
  const char* name;
  std::string file;
  uint32_t address;
};
void PrintTo(const HexCase& c, std::ostream* out) { *out << c.name; }

class HexLoadTest : public HexFileTest, public ::testing::WithParamInterface<HexCase> {};

// Four data bytes stay far below a full block, so they wait until the input ends and go out as one
// packet at the base plus the record's address 0x0010. A linear base of 0x0001 counts in units of
// 64 KiB and a segment base of 0x1000 in units of 16 bytes; both give 0x10000, hence 0x10010.
TEST_P(HexLoadTest, PutsTheDataAtBasePlusAddress) {
  EXPECT_EQ(load(write("FLASH", GetParam().file)), 1);
  ASSERT_EQ(target.packets.size(), 1u);
  EXPECT_EQ(target.packets[0].address(), GetParam().address);
  EXPECT_EQ(target.packets[0].data(), (Bytes{1, 2, 3, 4}));
  // The newline comes before the last block; no spinner character.
  EXPECT_EQ(target.packets[0].cursor_row, 1);
  EXPECT_EQ(row(0), "");
}

// The last case has text before the colon and after the checksum and no end record: what lies
// between records is passed over, and the end of the file closes the load just as well.
INSTANTIATE_TEST_SUITE_P(
    Records, HexLoadTest,
    ::testing::Values(HexCase{"Plain", ":0400100001020304E2\r\n:00000001FF\r\n", 0x10},
                      HexCase{"LinearBase", ":020000040001F9\r\n:0400100001020304E2\r\n:00000001FF\r\n", 0x10010},
                      HexCase{"SegmentBase", ":020000021000EC\r\n:0400100001020304E2\r\n:00000001FF\r\n", 0x10010},
                      HexCase{"LowerCase", ":020000021000ec\n:0400100001020304e2\n:00000001ff\n", 0x10010},
                      HexCase{"JunkBetweenRecordsNoEndRecord", "  x\r\n:0400100001020304E2;;\n\n", 0x10}),
    [](const ::testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });

// A block holds at most 255 bytes, the most its one-byte count can state. The first record fills
// it exactly, so the next byte starts a new block at 0x1000 + 255 = 0x10FF. The full block draws
// one spinner character over the "b"; the final one draws none.
TEST_F(HexFileTest, FullBlockThenTheLastByte) {
  Bytes data = counting(255);
  std::string file = hex_record(0, 0x1000, data) + hex_record(0, 0x10FF, {0x77}) + hex_record(1, 0, {});
  EXPECT_EQ(load_after_text(write("FLASH", file)), 1);
  ASSERT_EQ(target.packets.size(), 2u);
  EXPECT_EQ(target.packets[0].address(), 0x1000u);
  EXPECT_EQ(target.packets[0].data(), data);
  EXPECT_EQ(target.packets[1].address(), 0x10FFu);
  EXPECT_EQ(target.packets[1].data(), Bytes{0x77});
  EXPECT_EQ(row(0), "a\xC4");
}

// The first record ends at 0x10 + 16 = 0x20, so 0x100 does not continue it and forces the block
// out. 0x101 does continue 0x100, and the two bytes share a packet.
TEST_F(HexFileTest, AddressJumpSendsThePendingBlockFirst) {
  std::string file = hex_record(0, 0x0010, counting(16)) + hex_record(0, 0x0100, {5}) +
                     hex_record(0, 0x0101, {6}) + hex_record(1, 0, {});
  EXPECT_EQ(load(write("FLASH", file)), 1);
  ASSERT_EQ(target.packets.size(), 2u);
  EXPECT_EQ(target.packets[0].address(), 0x10u);
  EXPECT_EQ(target.packets[0].data(), counting(16));
  EXPECT_EQ(target.packets[1].address(), 0x100u);
  EXPECT_EQ(target.packets[1].data(), (Bytes{5, 6}));
}

// The object-file reader differs here: a content record without data makes it send an empty block
// at the next jump.
TEST_F(HexFileTest, RecordWithoutDataSendsNothing) {
  std::string file = hex_record(0, 0x0010, {}) + hex_record(0, 0x0100, {5}) + hex_record(1, 0, {});
  EXPECT_EQ(load(write("FLASH", file)), 1);
  ASSERT_EQ(target.packets.size(), 1u);
  EXPECT_EQ(target.packets[0].address(), 0x100u);
}

TEST_F(HexFileTest, BadChecksumStopsWithEarlierBlocksSent) {
  std::string bad = hex_record(0, 0x0200, {9, 9});
  // Three back from the end steps over the closing CR and LF.
  bad[bad.size() - 3] ^= 1;  // the checksum's last digit
  std::string file = hex_record(0, 0x0010, {1}) + hex_record(0, 0x0100, {2}) + bad + hex_record(1, 0, {});
  // The jump is acted on as soon as the bad record's address is known, before its checksum is, so
  // the byte for 0x100 still reaches the target while the record's own two bytes do not.
  EXPECT_EQ(load_after_text(write("FLASH", file)), 0);
  EXPECT_EQ(last_error, 15);
  EXPECT_EQ(load_file, nullptr);  // closed on the way out
  ASSERT_EQ(target.packets.size(), 2u);  // 0x10, and 0x100 at the jump to 0x200
  EXPECT_EQ(target.memory.at(0x100), 2);
  // A failed load prints no newline, so the cursor stays on the row of "ab".
  EXPECT_EQ(pctest::cursor_row(), 0);
}

// The first block goes out at the jump to 0x100. Its refusal, code 5, becomes error 23 (5 + 18),
// and the byte for 0x100 stays unsent.
TEST_F(HexFileTest, RefusedBlockStopsTheLoad) {
  target.answer = [](const FakeTarget::Packet&) { return FakeTarget::nak(5); };
  std::string file = hex_record(0, 0x0010, {1}) + hex_record(0, 0x0100, {2}) + hex_record(1, 0, {});
  EXPECT_EQ(load(write("FLASH", file)), 0);
  EXPECT_EQ(last_error, 23);
  EXPECT_EQ(target.packets.size(), 1u);
}

TEST_F(HexFileTest, BreakEndsTheLoadAsTheEndOfTheFile) {
  target.answer = [](const FakeTarget::Packet&) {
    break_flag = 1;
    return Bytes{0x06};
  };
  std::string file =
      hex_record(0, 0x0010, {1}) + hex_record(0, 0x0100, {2}) + hex_record(0, 0x0200, {3}) + hex_record(1, 0, {});
  EXPECT_EQ(load_after_text(write("FLASH", file)), 1);
  // The record in hand is finished; what it collected is sent after the
  // newline, and the next record is not read.
  ASSERT_EQ(target.packets.size(), 2u);
  EXPECT_EQ(target.packets[1].address(), 0x100u);
  EXPECT_EQ(target.packets[1].cursor_row, 1);
}

// 127 bytes lie below 0x20000 and 173 above it. The data ends at 0x1FF81 + 300 = 0x200AD, and
// image_end is rounded up to the even 0x200AE, while the start stays odd.
TEST_F(HexFileTest, ScanFindsTheRangeAndTheMonitorsSum) {
  // Across a 64 KiB boundary, from an odd address.
  Bytes image = counting(300, 0x40);
  std::string path = write("FLASH", objwrite::hex_file(0x1FF81, image, 32));
  EXPECT_EQ(scan(path), 1);
  EXPECT_EQ(image_low, 0x1FF81u);
  EXPECT_EQ(image_end, 0x1FF81u + 300 + 1);
  EXPECT_EQ(image_sum, objwrite::image_checksum(0x1FF81, image));
  EXPECT_TRUE(wire().empty());
}

// Were the empty record counted, image_low would be 0x10. The single byte ends at 0x101, rounded
// up to 0x102.
TEST_F(HexFileTest, ScanIgnoresRecordsWithoutData) {
  std::string file = hex_record(0, 0x0010, {}) + hex_record(0, 0x0100, {5}) + hex_record(1, 0, {});
  EXPECT_EQ(scan(write("FLASH", file)), 1);
  EXPECT_EQ(image_low, 0x100u);
  EXPECT_EQ(image_end, 0x102u);
}

// The right checksum is E2. Unlike a load, which leaves its code in last_error, the scan is
// checked here by the message it prints.
TEST_F(HexFileTest, ScanReportsABadRecord) {
  std::string file = ":0400100001020304E3\r\n:00000001FF\r\n";
  EXPECT_EQ(scan(write("FLASH", file)), 0);
  EXPECT_EQ(row(0), "++++ TARVIK_CONSOLE ERROR : BAD HEX RECORD! LOADING ABORTED");
}

}  // namespace
