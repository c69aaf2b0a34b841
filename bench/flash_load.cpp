// The FLASH load against the simulated board: a 64 KiB image at 57600 baud
// over the timed in-process link, on the virtual clock. It reports how long
// the write_block exchanges took beside the time their bytes (packets and
// acknowledgements) need on the wire; the load should stay within 3 % of it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board_images.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "loader/boot.h"
#include "objwrite/object_writer.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "sim_board.h"
#include "startup/startup.h"

namespace {

constexpr uint32_t BAUD = 57600;
// 64 KiB less two bytes: the board's image header names its size in 16
// bits, and an even end keeps the range of the checksum within 65536.
constexpr size_t IMAGE_SIZE = 65534;
constexpr double NS_PER_BYTE = 10.0 * 1e9 / BAUD;  // 8N1: 10 bits a character

// Stands between the link and the board and notes when the write_block
// exchanges begin and end.
class TimedBoard : public pc::LinkPeer {
 public:
  explicit TimedBoard(board::SimBoard& board) : board_(board) {}

  void on_byte(uint8_t byte, uint64_t now_ns) override {
    if (monitor_) take_host_byte(byte, now_ns);
    last_host_byte_ = byte;
    board_.on_byte(byte, now_ns);
  }
  bool next_byte(uint8_t* byte, uint64_t now_ns) override {
    if (!board_.next_byte(byte, now_ns)) return false;
    if (!monitor_ && last_host_byte_ == 0x30 && *byte == 0xAA) monitor_ = true;
    if (awaiting_ack_) {
      awaiting_ack_ = false;
      load_end_ns_ = now_ns + uint64_t(NS_PER_BYTE);  // when the host has it
      wire_bytes_ += 1;
    }
    return true;
  }
  uint64_t next_event_ns() override { return board_.next_event_ns(); }
  void on_line(uint32_t bits_per_second, bool dtr, bool rts) override {
    board_.on_line(bits_per_second, dtr, rts);
  }

  unsigned blocks() const { return blocks_; }
  size_t wire_bytes() const { return wire_bytes_; }
  uint64_t load_ns() const { return load_end_ns_ - load_start_ns_; }

 private:
  void take_host_byte(uint8_t byte, uint64_t now_ns) {
    if (packet_.empty() && byte == 1 && blocks_ == 0) {
      load_start_ns_ = now_ns - uint64_t(NS_PER_BYTE);  // when it began to go out
    }
    packet_.push_back(byte);
    size_t size = packet_size();
    if (packet_.size() < size) return;
    if (packet_[0] == 1) {
      blocks_++;
      wire_bytes_ += size;
      awaiting_ack_ = true;
    }
    packet_.clear();
  }
  size_t packet_size() const {
    switch (packet_[0]) {
      case 1: return packet_.size() < 5 ? 6 : size_t(packet_[4]) + 6;
      case 6: return 8;
      case 16: return 7;
      default: return 1;
    }
  }

  board::SimBoard& board_;
  bool monitor_ = false;
  uint8_t last_host_byte_ = 0;
  std::vector<uint8_t> packet_;
  bool awaiting_ack_ = false;
  unsigned blocks_ = 0;
  size_t wire_bytes_ = 0;
  uint64_t load_start_ns_ = 0;
  uint64_t load_end_ns_ = 0;
};

std::vector<uint8_t> flash_image() {
  size_t header = board::utilities_image(board::DEFAULT_GREETING, board::DEFAULT_PROMPT, 0).size();
  return board::utilities_image(board::DEFAULT_GREETING, board::DEFAULT_PROMPT, IMAGE_SIZE - header);
}


bool write_files(const std::string& dir, const std::vector<uint8_t>& image) {
  return objwrite::write_file(dir + "/BOOT", objwrite::object_file(0x8000, board::boot_stream())) &&
         objwrite::write_file(dir + "/FLASH", objwrite::object_file(board::FLASH_ADDRESS, image));
}

}  // namespace

// flash_load --files DIR only writes the BOOT and FLASH files of this load
// into DIR, for the same load in real time against the built-in board.
int main(int argc, char** argv) {
  std::vector<uint8_t> image = flash_image();
  if (argc == 3 && std::strcmp(argv[1], "--files") == 0) return write_files(argv[2], image) ? 0 : 1;
  std::string dir = (std::filesystem::temp_directory_path() / "tarvik-flash-load").string();
  std::filesystem::create_directories(dir);
  write_files(dir, image);

  pctest::reset();
  board::SimBoard sim(board::BoardConfig{});
  TimedBoard timed(sim);
  pctest::attach_peer(1, &timed);
  screen_init();
  if (select_port() != 0 || serial_open(BAUD) != 0) {
    std::fprintf(stderr, "the line does not open at %u baud\n", unsigned(BAUD));
    return 1;
  }
  serial_install();
  break_install();
  std::snprintf(program_dir, sizeof program_dir, "%s/", dir.c_str());

  uint16_t result = 0xFFFF;
  uint64_t boot_start = pctest::now_ns();
  pctest::RunResult run = pctest::run([&] { result = boot_target(); }, nullptr, 20000);
  uint64_t boot_ns = pctest::now_ns() - boot_start;
  std::filesystem::remove_all(dir);
  if (run.stopped || result != 0 || sim.stage() != board::SimBoard::Stage::utilities) {
    std::fprintf(stderr, "the boot did not complete (result %u, board stage %d, %u blocks)\n", unsigned(result),
                 int(sim.stage()), timed.blocks());
    return 1;
  }

  double wire_ms = double(timed.wire_bytes()) * NS_PER_BYTE / 1e6;
  double load_ms = double(timed.load_ns()) / 1e6;
  double overhead = (load_ms / wire_ms - 1.0) * 100.0;
  std::printf("FLASH load, %zu bytes at %u baud (virtual time)\n", image.size(), unsigned(BAUD));
  std::printf("  %-28s %10u\n", "write_block exchanges", timed.blocks());
  std::printf("  %-28s %10zu\n", "bytes on the wire", timed.wire_bytes());
  std::printf("  %-28s %10.1f ms\n", "wire time", wire_ms);
  std::printf("  %-28s %10.1f ms\n", "load time", load_ms);
  std::printf("  %-28s %10.2f %%  (target 2 %%)\n", "load over wire", overhead);
  std::printf("  %-28s %10.1f ms\n", "whole boot", double(boot_ns) / 1e6);
  return overhead <= 2.0 ? 0 : 2;
}
