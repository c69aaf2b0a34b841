// Object files: the scan of FLASH and the loader with its blocks, merges,
// address jumps and spinner.
#include "loader_fixture.h"

namespace {

using objwrite::content_record;
using objwrite::end_record;
using objwrite::other_record;

// The first spinner character, the horizontal line of the PC's character set. As a std::string it
// can be joined to a literal with +.
const std::string SPIN1 = "\xC4";

// Tests load or scan small files built from records and read the outcome from the target's
// packets, the screen and the loader's globals. Addresses in the files are chosen so that a record
// either continues the one before or jumps, since that decides when a block is sent.
class ObjectFileTest : public MonitorUpTest {};

// 0x12 + 0xFF = 0x111, of which the 8-bit sum keeps 0x11. A record cut off by the end of the file
// therefore goes on being summed as if 0xFF bytes followed.
TEST_F(ObjectFileTest, ReadPastTheEndGivesFFAndCountsIt) {
  std::string path = write("f", Bytes{0x12});
  run([&] {
    load_file = dos_open(path.c_str(), "rb");
    record_sum = 0;
    EXPECT_EQ(read_summed_byte(), 0x12);
    EXPECT_EQ(read_summed_byte(), 0xFF);
    EXPECT_EQ(record_sum, 0x11);
    dos_close(load_file);
  });
}

// low is the lowest data address and end the address after the last byte, rounded up to even.
struct ScanCase {
  const char* name;
  Bytes file;
  uint32_t low, end;
};
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class ScanTest : public ObjectFileTest, public ::testing::WithParamInterface<ScanCase> {};

// The scan works out image_sum from the file alone. The load then puts the same bytes into the
// target's memory, and the sum is taken again over the whole range, with any gap and the rounding
// byte included. The two have to match, or a good FLASH would be taken for a different one.
TEST_P(ScanTest, FindsTheRangeAndTheMonitorsSum) {
  std::string path = write("FLASH", GetParam().file);
  EXPECT_EQ(scan(path), 1);
  EXPECT_EQ(image_low, GetParam().low);
  EXPECT_EQ(image_end, GetParam().end);
  // The sum the monitor gives for the range once the file is in memory.
  ASSERT_EQ(load(path), 1);
  EXPECT_EQ(image_sum, objwrite::image_checksum(image_low, target.memory_range(image_low, image_end - image_low)));
  EXPECT_EQ(row(1), "");  // nothing reported
}

// Three bytes at 0x3000 end at 0x3003, which becomes 0x3004; four at 0x1001 end at 0x1005, which
// becomes 0x1006. With the gap, the first record sets the end to 0x20104, and the later one,
// ending at 0x20029, must not pull it back. Content records of type 0xE9 count like the others.
INSTANTIATE_TEST_SUITE_P(
    Files, ScanTest,
    ::testing::Values(
        ScanCase{"EvenStart", join({content_record(0x3000, {1, 2, 3}), end_record()}), 0x3000, 0x3004},
        ScanCase{"OddStart", join({content_record(0x1001, {1, 2, 3, 4}), end_record()}), 0x1001, 0x1006},
        // Each record rounds the end up, a lower one later moves the start.
        ScanCase{"RecordsOutOfOrderWithAGap",
                 join({content_record(0x20101, {9, 8, 7}), other_record(0x12, {1, 2}),
                       content_record(0x20001, counting(40, 0x80), 0xE9), end_record()}),
                 0x20001, 0x20104},
        ScanCase{"NoEndRecord", content_record(0x0FFF, {0xFE, 0xDC}), 0x0FFF, 0x1002}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// These are the starting values, chosen so that the first content record replaces both. A result
// of 1 thus does not mean there is an image: low above end says there is none.
TEST_F(ObjectFileTest, ScanWithoutContentLeavesTheEmptyRange) {
  EXPECT_EQ(scan(write("FLASH", join({other_record(0x20, {1}), end_record()}))), 1);
  EXPECT_EQ(image_low, 0xFFFFFFFFu);
  EXPECT_EQ(image_end, 0u);
  EXPECT_EQ(image_sum, 0);
}

// The corrupt record is of a kind whose content the scan has no use for, yet its checksum still
// counts, and the good records after it do not make up for it.
TEST_F(ObjectFileTest, ScanReportsACorruptRecordWhateverFollows) {
  Bytes file = join({content_record(0x1000, {1, 2}), corrupt_last(other_record(0x20, {5})),
                     content_record(0x1002, {3}), end_record()});
  EXPECT_EQ(scan(write("FLASH", file)), 0);
  EXPECT_EQ(row(0), "++++ TARVIK_CONSOLE ERROR : INVALID OR CORRUPTED OBJECT FILE");
  EXPECT_TRUE(wire().empty());
}

// Each message starts with a blank row, so the scan fills rows 0 to 2 and the load rows 3 to 5.
TEST_F(ObjectFileTest, MissingFileIsNamedByScanAndLoad) {
  EXPECT_EQ(scan(dir.path("FLASH")), 0);
  EXPECT_EQ(row(1), "++++ FILE: " + dir.path("FLASH"));
  EXPECT_EQ(row(2), "++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND");
  EXPECT_EQ(load(dir.path("FLASH")), 0);
  EXPECT_EQ(row(4), "++++ FILE: " + dir.path("FLASH"));
  EXPECT_EQ(row(5), "++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND");
  EXPECT_TRUE(wire().empty());
}

// The 256th byte no longer fits a block of 255. It stays behind as the start of the next one at
// 0x1000 + 255 = 0x10FF, and the record at 0x1100 continues it, which gives five bytes in the
// second packet.
TEST_F(ObjectFileTest, FullBlockSendsWithASpinnerAndTheRestAtTheEnd) {
  Bytes first = counting(256);
  Bytes file = join({content_record(0x1000, first), content_record(0x1100, {0xA, 0xB, 0xC, 0xD}), end_record()});
  EXPECT_EQ(load_after_text(write("FLASH", file)), 1);
  ASSERT_EQ(target.packets.size(), 2u);
  EXPECT_EQ(target.packets[0].address(), 0x1000u);
  EXPECT_EQ(target.packets[0].data(), Bytes(first.begin(), first.begin() + 255));
  EXPECT_EQ(target.packets[1].address(), 0x10FFu);
  EXPECT_EQ(target.packets[1].data(), (Bytes{0xFF, 0xA, 0xB, 0xC, 0xD}));
  // One spinner character over the "b"; the last block goes out before
  // the newline.
  EXPECT_EQ(row(0), "a" + SPIN1);
  // The HEX reader does this the other way round, with the newline before its last block.
  EXPECT_EQ(target.packets[1].cursor_row, 0);
  EXPECT_EQ(pctest::cursor_row(), 1);
  EXPECT_EQ(pctest::cursor_column(), 0);
}

// 0x1000 + 16 = 0x1010, so 0x2000 is a jump. 0x2002 follows directly on two bytes at 0x2000 and is
// merged, although its record is of another type.
TEST_F(ObjectFileTest, AddressJumpSendsThePendingBlockFirst) {
  Bytes file = join({content_record(0x1000, counting(16)), content_record(0x2000, {7, 8}),
                     content_record(0x2002, {9}, 0xE9), end_record()});
  EXPECT_EQ(load_after_text(write("FLASH", file)), 1);
  ASSERT_EQ(target.packets.size(), 2u);
  EXPECT_EQ(target.packets[0].address(), 0x1000u);
  EXPECT_EQ(target.packets[0].data(), counting(16));
  EXPECT_EQ(target.packets[1].address(), 0x2000u);
  EXPECT_EQ(target.packets[1].data(), (Bytes{7, 8, 9}));
  EXPECT_EQ(row(0), "a" + SPIN1);
}

// The jump sends the pending block even with nothing in it: address 0x4000, count 0, and checksum
// 0xBF, as 0x01 + 0x40 = 0x41. The HEX reader sends no such block.
TEST_F(ObjectFileTest, RecordWithoutDataSendsAnEmptyBlockAtAJump) {
  Bytes file = join({content_record(0x4000, {}), content_record(0x5000, {1}), end_record()});
  EXPECT_EQ(load(write("FLASH", file)), 1);
  ASSERT_EQ(target.packets.size(), 2u);
  EXPECT_EQ(target.packets[0].bytes, (Bytes{0x01, 0x00, 0x40, 0x00, 0x00, 0xBF}));
  EXPECT_EQ(target.packets[1].address(), 0x5000u);
}

TEST_F(ObjectFileTest, SpinnerTurnsThroughItsFourCharacters) {
  Bytes file;
  // The records lie 0x100 apart with one byte in them, so each new one is a jump that sends the
  // block before it.
  for (uint32_t i = 0; i < 6; i++) file = join({file, content_record(0x100 * i, {uint8_t(i)})});
  std::string seen;
  // Notes what stands in column 1 of row 0 when a block arrives. The first block finds the "b",
  // the sixth the first spinner character again, after a full turn of four.
  target.answer = [&seen](const FakeTarget::Packet&) {
    seen += char(pctest::cell_char(0, 1));
    return Bytes{0x06};
  };
  EXPECT_EQ(load_after_text(write("FLASH", join({file, end_record()}))), 1);
  EXPECT_EQ(target.packets.size(), 6u);
  // Each block is sent before its spinner character is drawn.
  EXPECT_EQ(seen, "b\xC4\\\xB3/\xC4");
  EXPECT_EQ(row(0), "a" + SPIN1);
}

// With no block there is no spinner either, but the closing newline is still printed.
TEST_F(ObjectFileTest, EmptyFileSendsNothingAndSucceeds) {
  EXPECT_EQ(load(write("FLASH", Bytes{})), 1);
  EXPECT_TRUE(wire().empty());
  EXPECT_EQ(pctest::cursor_row(), 1);
}

// The colon inside the first record's data must not make the loader take the file for HEX.
TEST_F(ObjectFileTest, OtherRecordsAndShortContentRecordsAreSkipped) {
  // 0x70 as the first byte still picks the object-file reader.
  Bytes file = join({other_record(0x70, {':', '1', '2'}), other_record(0xB9, {1, 2}),
                     content_record(0x600, {0x42}), end_record()});
  EXPECT_EQ(load(write("FLASH", file)), 1);
  ASSERT_EQ(target.packets.size(), 1u);
  EXPECT_EQ(target.packets[0].address(), 0x600u);
  EXPECT_EQ(target.packets[0].data(), Bytes{0x42});
}

// 300 bytes are one full block and 45 more. The address 0x3000 is seen before that record's
// checksum, so the jump still sends the 45. Two blocks sent turn the spinner twice, to the
// backslash. Unlike the scan, the load prints no message and leaves only last_error.
TEST_F(ObjectFileTest, CorruptRecordStopsTheLoadSilently) {
  Bytes file = join({content_record(0x1000, counting(300)), corrupt_last(content_record(0x3000, {1})),
                     content_record(0x1200, {2}), end_record()});
  EXPECT_EQ(load_after_text(write("FLASH", file)), 0);
  EXPECT_EQ(last_error, 16);
  EXPECT_EQ(load_file, nullptr);  // closed on the way out
  // The full block, then the rest of the first record at the jump; the
  // corrupt record's own byte was never sent.
  ASSERT_EQ(target.packets.size(), 2u);
  EXPECT_EQ(target.packets[1].address(), 0x10FFu);
  EXPECT_EQ(target.packets[1].data().size(), 45u);
  EXPECT_EQ(row(0), "a\\");
  EXPECT_EQ(pctest::cursor_row(), 0);
}

// The block for 0x2000 goes out at the jump to 0x3000. Its refusal, code 3, gives error 21 with
// the address from the reply, and the record at 0x3000 is not sent.
TEST_F(ObjectFileTest, RefusedBlockStopsTheLoad) {
  target.answer = [](const FakeTarget::Packet& p) {
    return p.address() == 0x2000 ? FakeTarget::nak(3, {0, 0x00, 0x20, 0x00}) : Bytes{0x06};
  };
  Bytes file = join({content_record(0x1000, {1}), content_record(0x2000, {2}), content_record(0x3000, {3}),
                     end_record()});
  EXPECT_EQ(load_after_text(write("FLASH", file)), 0);
  EXPECT_EQ(last_error, 21);
  EXPECT_EQ(error_address, 0x2000u);
  EXPECT_EQ(target.packets.size(), 2u);
  EXPECT_EQ(pctest::cursor_row(), 0);
}

// A break is not an error: the result is 1 and the newline is printed, though the record at 0x3000
// is missing from the target.
TEST_F(ObjectFileTest, BreakEndsTheLoadAsTheEndOfTheFile) {
  Bytes file = join({content_record(0x1000, {1, 2}), content_record(0x2000, {3}), content_record(0x3000, {4}),
                     end_record()});
  target.answer = [](const FakeTarget::Packet&) {
    break_flag = 1;
    return Bytes{0x06};
  };
  EXPECT_EQ(load_after_text(write("FLASH", file)), 1);
  // The block sent at the jump raised the break; the record in hand is
  // finished and sent, the next is not read.
  ASSERT_EQ(target.packets.size(), 2u);
  EXPECT_EQ(target.packets[1].address(), 0x2000u);
  EXPECT_EQ(pctest::cursor_row(), 1);
}

// The checksum 8A is right for the record, so the blank alone makes it fail. The failed load sends
// nothing, which is why the single packet afterwards belongs to the second file.
TEST_F(ObjectFileTest, ColonAsTheFirstBytePicksTheHexReader) {
  EXPECT_EQ(load(write("FLASH", std::string(":0100200055 8A\r\n:00000001FF\r\n"))), 0);
  EXPECT_EQ(last_error, 15);  // read as HEX, where the blank spoils the record
  EXPECT_EQ(load(write("FLASH", objwrite::hex_file(0x20, {0x55}))), 1);
  ASSERT_EQ(target.packets.size(), 1u);
  EXPECT_EQ(target.packets[0].address(), 0x20u);
}

}  // namespace
