// The bootstrap loader: the identification byte, the BOOT stream and what
// a wrong or short stream leaves behind; resets by button and by DTR.
#include "board_wire.h"

namespace {

using board::BoardConfig;
using board::SimBoard;

TEST(Bootstrap, AnswersTheWakeUpWithItsIdentificationByte) {
  struct Case {
    int id;
    Bytes answer;
  } cases[] = {{0x55, {0x55}}, {0xA5, {0xA5}}, {0xFF, {0xFF}}, {0xAA, {0xAA}}, {-1, {}}};
  for (const Case& c : cases) {
    BoardConfig config;
    config.id_byte = c.id;
    SimBoard board(config);
    Wire wire(board);
    EXPECT_EQ(wire.send(Bytes{'x', 0x30, 0x13}), Bytes{}) << "only 0x00 wakes it, id " << c.id;
    EXPECT_EQ(wire.send(Bytes{0x00}), c.answer) << "id " << c.id;
  }
}

TEST(Bootstrap, OnlyABootIdentificationTakesTheStream) {
  for (int id : {0xFF, 0xAA, 0x41, -1}) {
    BoardConfig config;
    config.id_byte = id;
    SimBoard board(config);
    Wire wire(board);
    wire.send(Bytes{0x00});
    wire.send(board::boot_stream());
    EXPECT_EQ(wire.send(Bytes{0x30}), Bytes{}) << "id " << id;
    EXPECT_EQ(board.stage(), SimBoard::Stage::bootstrap);
  }
}

TEST(Bootstrap, AWholeStreamBringsUpTheMonitor) {
  SimBoard board{BoardConfig{}};
  Wire wire(board);
  wire.bring_up_monitor();
  EXPECT_EQ(board.stage(), SimBoard::Stage::monitor);
  EXPECT_EQ(wire.send(Bytes{0x30}), Bytes{0xAA});  // the greeting may come again
}

TEST(Bootstrap, AWrongOrShortStreamLeavesNoMonitor) {
  Bytes good = board::boot_stream();
  Bytes bad_magic = good, bad_sum = good, bad_image = good;
  bad_magic[1] = 'X';
  bad_sum.back() ^= 1;
  bad_image[100] ^= 0x20;
  Bytes short_stream(good.begin(), good.end() - 1);
  Bytes other_monitor = board::boot_stream(Bytes{1, 2, 3});  // any whole stream will do
  struct Case {
    const char* name;
    Bytes stream;
    bool monitor;
  } cases[] = {{"wrong magic", bad_magic, false},   {"wrong checksum", bad_sum, false},
               {"changed image", bad_image, false}, {"short", short_stream, false},
               {"empty", {}, false},                {"other monitor", other_monitor, true}};
  for (const Case& c : cases) {
    SimBoard board{BoardConfig{}};
    Wire wire(board);
    wire.send(Bytes{0x00});
    wire.send(c.stream);
    EXPECT_EQ(wire.send(Bytes{0x30}), c.monitor ? Bytes{0xAA} : Bytes{}) << c.name;
    EXPECT_EQ(wire.send(range_checksum(0, 2)).empty(), !c.monitor) << c.name;

    // The reset button brings back the loader, which then takes a good stream.
    board.reset();
    wire.bring_up_monitor();
  }
}

TEST(Bootstrap, ResetAndDtrDropGoBackToTheLoaderKeepingMemory) {
  SimBoard board{BoardConfig{}};
  Wire wire(board);
  board.on_line(9600, true, true);
  wire.bring_up_monitor();
  wire.load(0x2000, {0x11, 0x22});

  board.on_line(19200, true, true);  // a new speed with DTR kept: no reset
  EXPECT_EQ(board.stage(), SimBoard::Stage::monitor);
  board.on_line(19200, false, true);
  EXPECT_EQ(board.stage(), SimBoard::Stage::bootstrap);
  board.on_line(19200, false, true);  // still off: nothing more

  wire.bring_up_monitor();
  EXPECT_EQ(board.memory_at(0x2001), 0x22);
  board.reset();
  EXPECT_EQ(board.stage(), SimBoard::Stage::bootstrap);
  EXPECT_EQ(board.memory_at(0x2000), 0x11);
}

}  // namespace
