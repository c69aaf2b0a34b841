// Any file as FLASH and as BOOT: the scan, the load (the first byte picks
// the object-file or the Intel HEX reader) and the BOOT stream of the boot
// sequence. A load that reports success leaves in target memory exactly
// what the file's records hold; a scan and a load succeed exactly when
// every record's checksum is right; the stream carries exactly the data
// bytes of the content records; a boot succeeds only with a FLASH that has
// a data record; every file is closed again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_pc.h"
#include "loader/boot.h"
#include "loader/object_file.h"
#include "platform/platform.h"
#include "program_files.h"
#include "startup/startup.h"

namespace {

fuzz::FileImage image_of(const fuzz::Bytes& file) {
  return fuzz::starts_object_file(file) ? fuzz::read_object_image(file) : fuzz::read_hex_image(file);
}

// The file is in the sandbox as FLASH.
void load_as_flash(const fuzz::Bytes& file) {
  std::string path = fuzz::sandbox_path("FLASH");
  fuzz::FileImage expected = image_of(file);

  fuzz::fresh_pc();
  fuzz::open_line();
  fuzz::FakeTarget target(true);
  uint8_t scanned = 0xEE, loaded = 0xEE;
  pctest::RunResult run = pctest::run([&] {
    scanned = scan_program_file(path.c_str());
    fuzz::check(load_file == 0, "the scan closes the file");
    loaded = load_program_file(path.c_str());
  }, nullptr, 20000);
  fuzz::check(!run.stopped && !run.exited, "scan and load end");
  fuzz::check(load_file == 0, "the load closes the file");
  fuzz::check(scanned == (expected.sums_right ? 1 : 0), "the scan succeeds when every checksum is right");
  fuzz::check(loaded == (expected.sums_right ? 1 : 0), "the load succeeds when every checksum is right");
  fuzz::check(!target.bad_packet, "every packet is whole and sums to 0");
  if (loaded == 1) fuzz::check(target.memory == expected.memory, "target memory holds the file's data");
}

void stream_as_boot(const fuzz::Bytes& file) {
  fuzz::write_file("BOOT", file.data(), file.size());
  fuzz::FileImage expected = fuzz::read_object_image(file);
  fuzz::FileImage flash = image_of(file);

  fuzz::fresh_pc();
  fuzz::open_line();
  std::string dir = fuzz::sandbox() + "/";
  std::strcpy(program_dir, dir.c_str());
  fuzz::FakeTarget target(false);
  target.boot_length = expected.stream.size();
  uint16_t result = 0xEEEE;
  pctest::RunResult run = pctest::run([&] { result = boot_target(); }, nullptr, 20000);
  fuzz::check(!run.stopped && !run.exited, "the boot ends");
  // The last bytes reach the target while the machine runs on, as the
  // program does after the boot (the UART sends only while it is serviced).
  pctest::run([] {
    for (;;) port_in(0x3F8 + 5);
  }, nullptr, 2);
  fuzz::check(load_file == 0, "the boot closes its files");
  fuzz::check(target.stream == expected.stream, "the BOOT stream is the content records' data");
  bool whole = expected.sums_right && flash.sums_right && flash.has_data;
  fuzz::check(result == (whole ? 0 : 2), "the boot succeeds when both files are whole and FLASH has data");
  fuzz::check(target.started == whole, "the image is started after a whole boot");
}

}  // namespace

// A record that says it is longer than the rest of the file is read on
// past the end, 0xFF bytes up to 64 KiB of them, each a read of the file
// and, in a content record, twice a byte on the modelled line. Every file
// is also a BOOT (read as object records); files whose records run on
// further than this past their end are left out, which still runs
// records past the end.
constexpr size_t MOST_READ_PAST_END = 512;

// The byte at a place in the file as the program reads it: 0xFF past the
// end.
uint8_t read_at(const fuzz::Bytes& file, size_t at) { return at < file.size() ? file[at] : 0xFF; }

bool records_within_bounds(const fuzz::Bytes& file) {
  size_t at = 0;
  // A record whose header runs over the end (one or two bytes of it in the
  // file) has a length of 0xFF00 or more.
  while (at < file.size() && file[at] != 0xFF) {
    at += 3 + (size_t(read_at(file, at + 1)) | size_t(read_at(file, at + 2)) << 8);
    if (at > file.size() + MOST_READ_PAST_END) return false;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes file(data, data + size);
  if (!records_within_bounds(file)) return 0;
  fuzz::write_file("FLASH", file.data(), file.size());
  load_as_flash(file);
  stream_as_boot(file);
  return 0;
}
