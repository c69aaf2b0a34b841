// The far end and the oracle of the program-file fuzzers: a target that
// wakes, takes a BOOT stream of a known length, greets and serves the
// monitor's commands; and a reader of its own for object files and Intel
// HEX that says what memory a load must leave.
#ifndef TARVIK_FUZZ_PROGRAM_FILES_H
#define TARVIK_FUZZ_PROGRAM_FILES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "fuzz_pc.h"

namespace fuzz {

// What a file holds, read by the format's rules: each byte past the end
// reads as 0xFF (object files) or every character past the end as 0xFF
// (Intel HEX).
struct FileImage {
  bool sums_right = true;              // every record read has its checksum right
  bool has_data = false;               // a data record names memory: the image has a range
  std::map<uint32_t, uint8_t> memory;  // 24-bit address to byte, later bytes win
  Bytes stream;                        // the data bytes in file order (the BOOT stream)
};
FileImage read_object_image(const Bytes& file);
FileImage read_hex_image(const Bytes& file);
// The object-file reader is chosen by the first byte (0xFF for an empty file).
bool starts_object_file(const Bytes& file);

// A target on COM1. Answers the wake-up byte, takes boot_length stream
// bytes, answers the greeting, then serves write_block (ACK, or NAK where
// refuse says so), range_checksum (a data reply) and start_program (ACK).
class FakeTarget {
 public:
  explicit FakeTarget(bool monitor_running);
  ~FakeTarget();
  FakeTarget(const FakeTarget&) = delete;
  FakeTarget& operator=(const FakeTarget&) = delete;

  size_t boot_length = 0;
  uint8_t id_byte = 0x55;
  uint16_t checksum_answer = 0;    // what range_checksum reports
  unsigned refuse_write_at = 0;    // the n-th write_block is refused (0: none)

  Bytes stream;                        // the BOOT stream as it came
  std::map<uint32_t, uint8_t> memory;  // what write_block stored
  unsigned write_blocks = 0;
  bool bad_packet = false;             // a packet with a wrong checksum came
  bool started = false;
  uint32_t started_at = 0;

 private:
  enum class Stage { asleep, streaming, greeting, monitor } stage_;
  Bytes packet_;
  void take(uint8_t byte);
  size_t packet_size() const;
  void serve();
};

}  // namespace fuzz

#endif
