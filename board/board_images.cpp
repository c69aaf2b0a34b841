#include "board_images.h"

#include <cstring>

namespace board {

namespace {

uint8_t sum_of(const Bytes& bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = uint8_t(sum + b);
  return sum;
}

// Stand-in machine code: the same bytes on every build, so the image's
// checksum stays the same and a second start finds it already loaded.
void append_code(Bytes& out, size_t count, uint32_t seed) {
  uint32_t x = seed;
  for (size_t i = 0; i < count; i++) {
    x = x * 1103515245u + 12345u;
    out.push_back(uint8_t(x >> 16));
  }
}

void append_text(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

}  // namespace

Bytes monitor_image(size_t code_size) {
  Bytes image;
  append_text(image, "TARVIK SIM MONITOR 1.0");
  append_code(image, code_size, 0x4D4F4E);
  return image;
}

Bytes boot_stream(const Bytes& monitor) {
  Bytes stream(BOOT_MAGIC, BOOT_MAGIC + sizeof BOOT_MAGIC);
  stream.push_back(uint8_t(monitor.size() >> 8));
  stream.push_back(uint8_t(monitor.size()));
  stream.insert(stream.end(), monitor.begin(), monitor.end());
  stream.push_back(uint8_t(-sum_of(stream)));
  return stream;
}

Bytes utilities_image(const std::string& greeting, const std::string& prompt, size_t content_size) {
  Bytes image(UTILITIES_SIGNATURE, UTILITIES_SIGNATURE + UTILITIES_SIGNATURE_SIZE);
  image.push_back(0);  // size, filled in below
  image.push_back(0);
  image.push_back(0);  // checksum, filled in below
  image.push_back(UTILITIES_VERSION);
  append_text(image, greeting);
  append_text(image, prompt);
  append_code(image, content_size, 0x465554);
  image[UTILITIES_SIZE_OFFSET] = uint8_t(image.size());
  image[UTILITIES_SIZE_OFFSET + 1] = uint8_t(image.size() >> 8);
  image[UTILITIES_CHECKSUM_OFFSET] = uint8_t(-sum_of(image));
  return image;
}

}  // namespace board
