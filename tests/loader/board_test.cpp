// The boot end to end against the simulated board: a fresh board is loaded
// and started, a board that holds the image is only checked, and the
// board's faults end the boot with their messages.
#include "board_images.h"
#include "loader_fixture.h"
#include "sim_board.h"

namespace {

const std::string LOADING = "Loading Flash-Utilities: ";

class BoardBootTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    write("BOOT", objwrite::object_file(0x8000, board::boot_stream()));
    write("FLASH", objwrite::object_file(board::FLASH_ADDRESS, board::utilities_image()));
  }

  // Boots against a board made from config, which stays attached.
  uint16_t boot(const board::BoardConfig& config = board::BoardConfig()) {
    board_ = std::make_unique<board::SimBoard>(config);
    pctest::attach_peer(1, board_.get());
    uint16_t result = 0xEEEE;
    run([&] { result = boot_target(); }, 4000);
    return result;
  }
  board::SimBoard& sim() { return *board_; }
  // The flash utilities greet on the line once they run.
  static std::string received_text() {
    std::string text;
    run([&] {
      for (int i = 0; i < 100; i++) pctest::advance_ticks(1);
      while (serial_pump()) text += char(serial_get());
    });
    return text;
  }

  std::unique_ptr<board::SimBoard> board_;
};

TEST_F(BoardBootTest, FreshBoardIsLoadedAndStarted) {
  EXPECT_EQ(boot(), 0);
  EXPECT_EQ(sim().stage(), board::SimBoard::Stage::utilities);
  EXPECT_EQ(row(0).substr(0, LOADING.size()), LOADING);
  EXPECT_EQ(pctest::cursor_row(), 1);
  EXPECT_NE(received_text().find(board::DEFAULT_GREETING), std::string::npos);
}

TEST_F(BoardBootTest, SecondBootWithTheSameStateSkipsTheLoad) {
  board::BoardConfig config;
  config.state_file = dir.path("board.state");
  ASSERT_EQ(boot(config), 0);
  uint64_t first = pctest::now_ns();
  board_.reset();  // the board's process ends; its memory is in the file

  pctest::reset();
  SetUp();
  uint64_t start = pctest::now_ns();
  EXPECT_EQ(boot(config), 0);
  EXPECT_EQ(sim().stage(), board::SimBoard::Stage::utilities);
  EXPECT_EQ(row(0), "");  // no load
  EXPECT_LT(pctest::now_ns() - start, first / 4);
}

// A line whose driver keeps what the program writes, as every adapter's
// does, to a board that takes the bytes at the line rate: at every rate the
// whole BOOT (about 1100 bytes) streams and the load and the start follow,
// since each reply time-out counts from bytes that have left.
TEST_F(BoardBootTest, BootsAtEveryRateThroughADriversQueue) {
  for (uint32_t baud : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
    pctest::Config line;
    line.driver_buffer = 4096;
    pctest::reset(line);
    SetUp();
    ASSERT_EQ(serial_open(baud), LINE_OK);
    write("FLASH", objwrite::object_file(board::FLASH_ADDRESS,
                                         board::utilities_image(board::DEFAULT_GREETING,
                                                                board::DEFAULT_PROMPT, 200)));
    EXPECT_EQ(boot(), 0) << baud;
    EXPECT_EQ(sim().stage(), board::SimBoard::Stage::utilities) << baud;
    EXPECT_EQ(row(0).substr(0, 24), "Loading Flash-Utilities:") << baud;
  }
}

TEST_F(BoardBootTest, HexFlashFileBootsAndIsThenOnlyChecked) {
  write("FLASH", objwrite::hex_file(board::FLASH_ADDRESS, board::utilities_image()));
  board::BoardConfig config;
  config.state_file = dir.path("board.state");
  EXPECT_EQ(boot(config), 0);
  EXPECT_EQ(sim().stage(), board::SimBoard::Stage::utilities);
  EXPECT_EQ(row(0).substr(0, LOADING.size()), LOADING);
  board_.reset();

  pctest::reset();
  SetUp();
  write("FLASH", objwrite::hex_file(board::FLASH_ADDRESS, board::utilities_image()));
  EXPECT_EQ(boot(config), 0);
  EXPECT_EQ(sim().stage(), board::SimBoard::Stage::utilities);
  EXPECT_EQ(row(0), "");
}

TEST_F(BoardBootTest, IdentificationAnswers) {
  const struct {
    int id;
    uint16_t result;
    const char* row0;
  } cases[] = {
      {0x12, 1, ""},
      {-1, 1, ""},
      {0xAA, 2, "++++ ERROR: PRESS THE RESET BUTTON ON THE TARGET SYSTEM AND TRY AGAIN!"},
  };
  for (const auto& c : cases) {
    pctest::reset();
    SetUp();
    board::BoardConfig config;
    config.id_byte = c.id;
    EXPECT_EQ(boot(config), c.result) << c.id;
    EXPECT_EQ(row(0), c.row0) << c.id;
    EXPECT_EQ(sim().stage(), board::SimBoard::Stage::bootstrap) << c.id;
  }
}

TEST_F(BoardBootTest, BoardThatRunsAlreadyIsLeftAlone) {
  board::BoardConfig config;
  config.id_byte = 0xFF;
  EXPECT_EQ(boot(config), 0);
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(row(1), "");
  EXPECT_NE(sim().stage(), board::SimBoard::Stage::monitor);
}

TEST_F(BoardBootTest, MissingBootFile) {
  std::filesystem::remove(dir.path("BOOT"));
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(row(1), "++++ FILE: " + dir.path("BOOT"));
  EXPECT_EQ(row(2), "++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND");
  EXPECT_EQ(sim().stage(), board::SimBoard::Stage::bootstrap);
}

TEST_F(BoardBootTest, MissingFlashFile) {
  std::filesystem::remove(dir.path("FLASH"));
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(row(1), "++++ FILE: " + dir.path("FLASH"));
  EXPECT_EQ(row(2), "++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND");
  EXPECT_EQ(sim().stage(), board::SimBoard::Stage::monitor);
}

TEST_F(BoardBootTest, CorruptFlashRecord) {
  Bytes flash = objwrite::object_file(board::FLASH_ADDRESS, board::utilities_image());
  flash[1000] ^= 0x10;
  write("FLASH", flash);
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(row(0), "++++ TARVIK_CONSOLE ERROR : INVALID OR CORRUPTED OBJECT FILE");
  EXPECT_EQ(sim().stage(), board::SimBoard::Stage::monitor);
}

TEST_F(BoardBootTest, RefusalInTheMiddleOfTheLoad) {
  for (int length : {-1, 0, 255}) {
    pctest::reset();
    SetUp();
    board::BoardConfig config;
    config.nak_at = 3;
    config.nak_code = 5;
    config.nak_length = length;
    EXPECT_EQ(boot(config), 2) << length;
    EXPECT_EQ(row(0).substr(0, LOADING.size()), LOADING) << length;
    EXPECT_EQ(row(1), "++++ ERROR: CONFIGURATION ERROR!") << length;
    EXPECT_EQ(sim().stage(), board::SimBoard::Stage::monitor) << length;
    EXPECT_EQ(rx_timeout, 0);
  }
}

TEST_F(BoardBootTest, NoRamAtTheLoadAddress) {
  board::BoardConfig config;
  config.nak_at = 2;
  config.nak_code = 3;
  EXPECT_EQ(boot(config), 2);
  EXPECT_EQ(last_error, 21);
  EXPECT_EQ(error_address, board::FLASH_ADDRESS + 255);
  EXPECT_EQ(row(1), "++++ ERROR: CONFIGURATION ERROR!");
}

TEST_F(BoardBootTest, BoardFallingSilentMidLoadLeavesTheLineReceiving) {
  board::BoardConfig config;
  config.silent_after_received = 2000;
  EXPECT_EQ(boot(config), 2);
  EXPECT_EQ(last_error, 14);
  EXPECT_EQ(row(1), "++++ ERROR: CONFIGURATION ERROR!");
  EXPECT_EQ(rx_timeout, 0);
}

}  // namespace
