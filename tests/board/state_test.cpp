// Target memory and the simulated flash survive the end of the process in
// the state file, so a second start finds the utilities already loaded.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>

#include "board_state_file.h"
#include "board_wire.h"
#include "objwrite/object_writer.h"
#include "support/temp_dir.h"

namespace {

using board::BoardConfig;
using board::SimBoard;

uint16_t flash_sum() { return objwrite::image_checksum(board::FLASH_ADDRESS, board::utilities_image()); }
uint16_t image_size() { return uint16_t(board::utilities_image().size()); }

TEST(BoardState, MemoryFlashAndTheLastStartSurviveTheProcess) {
  TempDir dir;
  BoardConfig config;
  config.state_file = dir.path("board.state");
  {
    SimBoard first(config);
    Wire wire(first);
    wire.start_utilities();
    wire.send("write kept across runs\r");
  }
  ASSERT_TRUE(dir.exists("board.state"));

  SimBoard second(config);
  Wire wire(second);
  wire.bring_up_monitor();
  uint16_t sum = flash_sum();
  EXPECT_EQ(wire.send(range_checksum(board::FLASH_ADDRESS, image_size())),
            with_checksum({0x02, 0x02, uint8_t(sum >> 8), uint8_t(sum)}));
  EXPECT_EQ(second.flash_lines(), std::vector<std::string>{"kept across runs"});

  // A loader that says the program runs already: the same utilities greet.
  config.id_byte = 0xFF;
  SimBoard third(config);
  Wire running(third);
  EXPECT_EQ(as_text(running.send(Bytes{0x00})), "\xff\r\nTARVIK SIM FLASH UTILITIES 1.0\r\n> ");
}

// A load is written once it is complete: when the program starts and when
// the board resets; not for every block, whose saves would cost more than
// the load itself.
TEST(BoardState, ALoadIsWrittenWhenTheProgramStartsOrTheBoardResets) {
  TempDir dir;
  BoardConfig config;
  config.state_file = dir.path("board.state");
  SimBoard board(config);
  Wire wire(board);
  wire.bring_up_monitor();
  wire.load(0x4000, {0xAB});
  EXPECT_FALSE(dir.exists("board.state"));

  board.on_line(57600, true, true);
  board.on_line(57600, false, true);  // DTR drops: the board resets
  // Read while the board still runs, as a crash would leave it.
  board::BoardMemory memory;
  std::string problem;
  ASSERT_TRUE(board::load_board_state(config.state_file, &memory, &problem));
  EXPECT_EQ(memory.ram.read(0x4000), 0xAB);
  EXPECT_EQ(memory.started_at, board::NOT_STARTED);

  SimBoard started(config);
  Wire again(started);
  again.start_utilities();
  ASSERT_TRUE(board::load_board_state(config.state_file, &memory, &problem));
  EXPECT_NE(memory.started_at, board::NOT_STARTED);
  const auto& image = board::utilities_image();
  for (size_t i : {size_t(0), image.size() / 2, image.size() - 1})
    EXPECT_EQ(memory.ram.read(uint32_t(board::FLASH_ADDRESS + i)), image[i]) << i;
}

#ifndef _WIN32  // FIFOs, links to devices and sparse files: the POSIX host's
// Only a regular file of a state's size is read; anything else gives a
// fresh board, says why, and is left as it is. A FIFO once held the start
// for good, a link to /dev/zero grew without end, a large sparse file was
// read whole.
TEST(BoardState, OnlyARegularFileOfAStatesSizeIsRead) {
  TempDir dir;
  dir.write("foreign", std::string("something else\nram 004000 00\n"));
  dir.write("damaged", std::string("TARVIK SIM BOARD STATE 1\nram 004000 ABAB\n"));
  ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.path("zero").c_str()), 0);
  {
    std::FILE* sparse = std::fopen(dir.path("sparse").c_str(), "wb");
    ASSERT_NE(sparse, nullptr);
    ASSERT_EQ(ftruncate(fileno(sparse), off_t(1) << 30), 0);  // 1 GiB, no blocks
    std::fclose(sparse);
  }
  struct Case {
    std::string name;
    const char* problem;
    bool text;  // a small regular file whose text can be compared
  };
  for (const Case& c : {Case{"missing", "", false}, Case{"foreign", "not a board's state", true},
                        Case{"damaged", "not a board's state", true}, Case{"fifo", "not a regular file", false},
                        Case{"zero", "not a regular file", false},
                        Case{"sparse", "larger than a board's state", false}}) {
    SCOPED_TRACE(c.name);
    std::string before = c.text ? dir.read(c.name) : "";
    board::BoardMemory memory;
    std::string problem = "?";
    EXPECT_FALSE(board::load_board_state(dir.path(c.name), &memory, &problem));
    EXPECT_EQ(problem, c.problem);
    BoardConfig config;
    config.state_file = dir.path(c.name);
    SimBoard board(config);
    EXPECT_EQ(board.state_problem(), c.problem);
    Wire wire(board);
    wire.bring_up_monitor();
    EXPECT_EQ(wire.send(range_checksum(0x4000, 2)), with_checksum({0x02, 0x02, 0, 0}));
    wire.load(0x4000, {0xAB});
    board.reset();
    EXPECT_EQ(board.save(), true);
    if (c.name == "missing") {
      EXPECT_TRUE(dir.exists(c.name));  // a new file is the board's own
    }
    if (c.text) {
      EXPECT_EQ(dir.read(c.name), before);  // not the board's: left alone
    }
  }
  struct stat fifo;
  ASSERT_EQ(lstat(dir.path("fifo").c_str(), &fifo), 0);
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
  struct stat zero;
  ASSERT_EQ(lstat(dir.path("zero").c_str(), &zero), 0);
  EXPECT_TRUE(S_ISLNK(zero.st_mode));
}

// A name that leads to something other than a regular file is never
// replaced by a save.
TEST(BoardState, ASaveReplacesOnlyARegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
  board::BoardMemory memory;
  EXPECT_FALSE(board::save_board_state(dir.path("fifo"), memory));
  struct stat fifo;
  ASSERT_EQ(lstat(dir.path("fifo").c_str(), &fifo), 0);
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
  EXPECT_TRUE(board::save_board_state(dir.path("new"), memory));
}
#endif

TEST(BoardState, FlashLinesKeepAnyBytes) {
  TempDir dir;
  board::BoardMemory memory;
  memory.flash.append(std::string("a\0b\r\n\xff", 6));
  memory.flash.append("");
  ASSERT_TRUE(board::save_board_state(dir.path("s"), memory));
  board::BoardMemory loaded;
  std::string problem;
  ASSERT_TRUE(board::load_board_state(dir.path("s"), &loaded, &problem));
  EXPECT_EQ(loaded.flash.lines(), memory.flash.lines());
}

}  // namespace
