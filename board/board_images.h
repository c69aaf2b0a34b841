// What the simulated board runs, as bytes: the BOOT stream that brings up
// its monitor, and the flash utilities' image that the monitor loads and
// starts. The build writes both into the BOOT and FLASH files; the board
// checks them when they arrive.
//
// The BOOT stream (the data bytes of BOOT's content records, in order):
//   'T' 'M' 'O' 'N'           magic
//   length high, length low   the monitor image's size
//   image                     the monitor itself
//   checksum                  makes the 8-bit sum of every stream byte 0
//
// The flash utilities' image, as it lies in target memory:
//   0..15   "TARVIK-SIM-FLASH" signature
//   16..17  the image's size, low byte first
//   18      checksum: makes the 8-bit sum of the whole image 0
//   19      format version (1)
//   20..    the greeting, NUL-terminated; then the prompt, NUL-terminated;
//           then the program's own content
#ifndef TARVIK_BOARD_BOARD_IMAGES_H
#define TARVIK_BOARD_BOARD_IMAGES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace board {

using Bytes = std::vector<uint8_t>;

// Where the build puts the flash utilities.
constexpr uint32_t FLASH_ADDRESS = 0x010000;

constexpr uint8_t BOOT_MAGIC[4] = {'T', 'M', 'O', 'N'};
constexpr size_t BOOT_HEADER_SIZE = 6;  // magic and length

constexpr char UTILITIES_SIGNATURE[] = "TARVIK-SIM-FLASH";
constexpr size_t UTILITIES_SIGNATURE_SIZE = 16;
constexpr size_t UTILITIES_SIZE_OFFSET = 16;
constexpr size_t UTILITIES_CHECKSUM_OFFSET = 18;
constexpr size_t UTILITIES_VERSION_OFFSET = 19;
constexpr size_t UTILITIES_TEXT_OFFSET = 20;
constexpr uint8_t UTILITIES_VERSION = 1;

constexpr char DEFAULT_GREETING[] = "TARVIK SIM FLASH UTILITIES 1.0";
constexpr char DEFAULT_PROMPT[] = "> ";

// The monitor program that the BOOT stream carries, with code_size bytes of
// code after its name.
Bytes monitor_image(size_t code_size = 1000);
// A monitor image framed as the bootstrap loader takes it.
Bytes boot_stream(const Bytes& monitor);
inline Bytes boot_stream() { return boot_stream(monitor_image()); }

// The flash utilities' image with its header; content_size bytes of
// program content follow the texts (a few kilobytes by default, so that
// loading takes a while and shows the spinner).
Bytes utilities_image(const std::string& greeting = DEFAULT_GREETING,
                      const std::string& prompt = DEFAULT_PROMPT, size_t content_size = 6000);

}  // namespace board

#endif
