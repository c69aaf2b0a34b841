// Any file through the Intel HEX reader and its scan, whatever its first
// byte. A load that reports success leaves in target memory exactly what
// the data records hold, under the bases of the address records; scan and
// load succeed exactly when every record read has its checksum right; the
// file is closed again. With a refused write_block the load fails.
//
// Input: one byte that names the write_block to refuse (0: none), then the
// file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_pc.h"
#include "loader/errors.h"
#include "loader/hex_file.h"
#include "loader/object_file.h"
#include "platform/platform.h"
#include "program_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  unsigned refuse = data[0] & 0x0F;
  fuzz::Bytes file(data + 1, data + size);
  fuzz::write_file("FLASH.HEX", file.data(), file.size());
  std::string path = fuzz::sandbox_path("FLASH.HEX");
  fuzz::FileImage expected = fuzz::read_hex_image(file);

  fuzz::fresh_pc();
  fuzz::open_line();
  fuzz::FakeTarget target(true);
  target.refuse_write_at = refuse;
  uint8_t scanned = 0xEE, loaded = 0xEE;
  pctest::RunResult run = pctest::run([&] {
    load_file = dos_open(path.c_str(), "rb");
    fuzz::check(load_file != 0, "the file opens");
    scanned = scan_hex_file();
    fuzz::check(load_file == 0, "the scan closes the file");
    load_file = dos_open(path.c_str(), "rb");
    loaded = load_hex_file();
  }, nullptr, 20000);
  fuzz::check(!run.stopped && !run.exited, "scan and load end");
  fuzz::check(load_file == 0, "the load closes the file");
  fuzz::check(scanned == (expected.sums_right ? 1 : 0), "the scan succeeds when every checksum is right");
  fuzz::check(!target.bad_packet, "every packet is whole and sums to 0");
  bool refused = refuse != 0 && target.write_blocks >= refuse;
  if (refused) {
    fuzz::check(loaded == 0 && last_error == 21, "a refused block fails the load with its code");
  } else {
    fuzz::check(loaded == (expected.sums_right ? 1 : 0), "the load succeeds when every checksum is right");
    if (!expected.sums_right) fuzz::check(last_error == 15, "a bad record gives code 15");
  }
  if (loaded == 1) fuzz::check(target.memory == expected.memory, "target memory holds the file's data");
  return 0;
}
