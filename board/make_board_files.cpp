// Writes the files that the simulated board runs, into the given folder:
//   BOOT       the monitor's stream, as an object file
//   FLASH      the flash utilities' image at FLASH_ADDRESS, as an object file
//   FLASH.HEX  the same image as an Intel HEX file
// Two more arguments set the size of the monitor's code and of the flash
// utilities' content (small files for a slow line).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board_images.h"
#include "objwrite/object_writer.h"

namespace {

using board::Bytes;

// A name record ahead of the content, as linkers write them; loaders skip it.
Bytes with_name(const std::string& name, const Bytes& object) {
  Bytes out = objwrite::other_record(0x80, Bytes(name.begin(), name.end()));
  out.insert(out.end(), object.begin(), object.end());
  return out;
}

bool write(const std::string& folder, const char* name, const Bytes& bytes) {
  std::string path = folder + "/" + name;
  if (objwrite::write_file(path, bytes)) return true;
  std::fprintf(stderr, "make_board_files: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: make_board_files FOLDER [MONITOR_BYTES FLASH_BYTES]\n");
    return 2;
  }
  std::string folder = argv[1];
  size_t monitor_size = argc == 4 ? std::strtoul(argv[2], nullptr, 10) : 1000;
  size_t flash_size = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 6000;
  // The bootstrap loader takes the data bytes alone: the address is unused.
  Bytes boot = with_name("TARVIK SIM MONITOR",
                         objwrite::object_file(0, board::boot_stream(board::monitor_image(monitor_size))));
  Bytes image = board::utilities_image(board::DEFAULT_GREETING, board::DEFAULT_PROMPT, flash_size);
  Bytes flash = with_name("TARVIK SIM FLASH UTILITIES", objwrite::object_file(board::FLASH_ADDRESS, image));
  std::string hex = objwrite::hex_file(board::FLASH_ADDRESS, image);
  bool ok = write(folder, "BOOT", boot) && write(folder, "FLASH", flash) &&
            write(folder, "FLASH.HEX", Bytes(hex.begin(), hex.end()));
  return ok ? 0 : 1;
}
