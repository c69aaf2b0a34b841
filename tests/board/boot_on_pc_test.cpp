// The program's own bootstrap sequence against the simulated board on the
// modelled PC, with the BOOT and FLASH files the build made: the board
// comes up, the utilities are loaded once and then found already there.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "board_wire.h"
#include "loader/boot.h"
#include "platform/testkit/pc_test.h"
#include "serial/receive.h"
#include "startup/startup.h"
#include "support/started_line.h"
#include "support/temp_dir.h"

namespace {

using board::BoardConfig;
using board::SimBoard;

class BootOnPc : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"BOOT", "FLASH", "FLASH.HEX"}) {
      std::filesystem::copy_file(std::string(TARVIK_BINARY_DIR) + "/" + name, dir.path(name));
    }
    config.state_file = dir.path("board.state");
  }

  // A fresh PC with the board on COM1, then the boot; gives its result.
  uint16_t boot(SimBoard& board) {
    pctest::reset();
    pctest::attach_peer(1, &board);
    start_line_as_startup_does();
    std::string prefix = dir.path() + "/";
    std::strcpy(program_dir, prefix.c_str());
    uint16_t result = 0xEEEE;
    pctest::RunResult r = pctest::run([&] { result = boot_target(); }, nullptr, 20000);
    EXPECT_FALSE(r.stopped);
    return result;
  }
  // What the target sends in the next few ticks.
  static std::string received() {
    std::string text;
    pctest::run([] {}, nullptr, 0);
    pctest::advance_ticks(10);
    pctest::run([&] {
      while (serial_pump()) text += char(serial_get());
    });
    return text;
  }
  static std::string screen() {
    std::string s;
    for (int r = 0; r < 6; r++) s += pctest::row_text(r) + "|";
    return s;
  }

  TempDir dir;
  BoardConfig config;
};

TEST_F(BootOnPc, FirstStartLoadsTheUtilitiesAndTheSecondFindsThem) {
  {
    SimBoard board(config);
    EXPECT_EQ(boot(board), 0);
    EXPECT_EQ(board.stage(), SimBoard::Stage::utilities);
    EXPECT_NE(screen().find("Loading Flash-Utilities:"), std::string::npos) << screen();
    EXPECT_EQ(received(), "\r\nTARVIK SIM FLASH UTILITIES 1.0\r\n> ");
  }
  SimBoard again(config);
  EXPECT_EQ(boot(again), 0);
  EXPECT_EQ(again.stage(), SimBoard::Stage::utilities);
  EXPECT_EQ(screen().find("Loading"), std::string::npos) << screen();
  EXPECT_EQ(received(), "\r\nTARVIK SIM FLASH UTILITIES 1.0\r\n> ");
}

TEST_F(BootOnPc, AnIntelHexFlashLoadsAsWell) {
  std::filesystem::remove(dir.path("FLASH"));
  std::filesystem::copy_file(dir.path("FLASH.HEX"), dir.path("FLASH"));
  SimBoard board(config);
  EXPECT_EQ(boot(board), 0);
  EXPECT_EQ(board.stage(), SimBoard::Stage::utilities);
}

// The loader shows no refusal code; the boot ends with its configuration
// error, and what the board refused is not in its memory.
TEST_F(BootOnPc, ARefusedBlockEndsTheBoot) {
  config.nak_at = 3;
  SimBoard refusing(config);
  EXPECT_EQ(boot(refusing), 2);
  EXPECT_NE(screen().find("CONFIGURATION ERROR!"), std::string::npos) << screen();
  EXPECT_EQ(refusing.stage(), SimBoard::Stage::monitor);
  EXPECT_NE(refusing.memory_at(board::FLASH_ADDRESS + 2 * 240), 0);  // first blocks stored
  EXPECT_EQ(refusing.memory_at(board::FLASH_ADDRESS + 3 * 255), 0);  // then nothing

  config.nak_at = 0;
  config.state_file = dir.path("other.state");  // not the memory the first board left
  config.no_ram = {{board::FLASH_ADDRESS, board::FLASH_ADDRESS + 0xFF}};
  SimBoard no_ram(config);
  EXPECT_EQ(boot(no_ram), 2);
  EXPECT_NE(screen().find("CONFIGURATION ERROR!"), std::string::npos) << screen();
  EXPECT_EQ(no_ram.memory_at(board::FLASH_ADDRESS), 0);
}

TEST_F(BootOnPc, ABoardWithoutIdentificationIsNoTarget) {
  config.id_byte = -1;
  SimBoard silent(config);
  EXPECT_EQ(boot(silent), 1);
}

}  // namespace
