// objwrite: turns a binary image into an object file or an Intel HEX file.
//   objwrite [--hex] [--chunk N] ADDRESS INPUT OUTPUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "object_writer.h"

int main(int argc, char** argv) {
  bool hex = false;
  size_t chunk = 0;
  int i = 1;
  // Options come first; the loop leaves i at the first argument it does not take, so the count
  // check below also catches a --chunk with no value after it.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--hex") == 0) {
      hex = true;
    } else if (std::strcmp(argv[i], "--chunk") == 0 && i + 1 < argc) {
      // Base 0 lets the number be decimal or, with 0x in front, hexadecimal; ADDRESS is read the
      // same way.
      chunk = std::strtoul(argv[++i], nullptr, 0);
    } else {
      break;
    }
  }
  if (argc - i != 3) {
    std::fprintf(stderr, "usage: objwrite [--hex] [--chunk N] ADDRESS INPUT OUTPUT\n");
    return 2;
  }
  uint32_t address = uint32_t(std::strtoul(argv[i], nullptr, 0));
  std::FILE* in = std::fopen(argv[i + 1], "rb");
  if (!in) {
    std::fprintf(stderr, "objwrite: cannot open %s\n", argv[i + 1]);
    return 1;
  }
  objwrite::Bytes image;
  // An int, so that a 0xFF byte in the image is not mistaken for EOF.
  int c;
  while ((c = std::fgetc(in)) != EOF) image.push_back(uint8_t(c));
  std::fclose(in);
  objwrite::Bytes out;
  if (hex) {
    // A chunk of 0, given or left out, selects the format's default: 16 bytes here, 240 for object
    // files.
    std::string text = objwrite::hex_file(address, image, chunk ? chunk : 16);
    out.assign(text.begin(), text.end());
  } else {
    out = objwrite::object_file(address, image, chunk ? chunk : 240);
  }
  if (!objwrite::write_file(argv[i + 2], out)) {
    std::fprintf(stderr, "objwrite: cannot write %s\n", argv[i + 2]);
    return 1;
  }
  return 0;
}
