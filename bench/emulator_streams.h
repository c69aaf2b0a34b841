// The byte streams the emulator benchmark feeds: plain text with line feeds
// (the screen scrolls) and short runs between cursor addresses. The cursor
// address is a parameter, so the same streams can be written in the ECMA-48
// form (CSI row ; column H) for another emulator.
#ifndef TARVIK_BENCH_EMULATOR_STREAMS_H
#define TARVIK_BENCH_EMULATOR_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace emulator_streams {

typedef std::string (*AddressFn)(int row, int column);  // 0-based row and column

// ESC = row column, each sent as value + 32.
inline std::string address_escape_equals(int row, int column) {
  return std::string{'\x1b', '=', char(32 + row), char(32 + column)};
}

// CSI row ; column H, 1-based.
inline std::string address_csi(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Printable ASCII cycling along each line, lines ended by CR LF.
inline std::string plain_text(size_t lines, int width) {
  std::string out;
  out.reserve(lines * size_t(width + 2));
  uint8_t c = ' ';
  for (size_t line = 0; line < lines; ++line) {
    for (int i = 0; i < width; ++i) {
      out.push_back(char(c));
      c = c == '~' ? ' ' : uint8_t(c + 1);
    }
    out += "\r\n";
  }
  return out;
}

// A cursor address to a spread of places on an 80x25 screen, then a run of
// printable characters that fits on the row.
inline std::string addressed_runs(size_t runs, int run_length, AddressFn address) {
  std::string out;
  uint32_t seed = 12345;  // a fixed sequence, the same on every run
  for (size_t i = 0; i < runs; ++i) {
    seed = seed * 1103515245u + 12345u;
    int row = int((seed >> 16) % 25);
    int column = int((seed >> 8) % uint32_t(80 - run_length));
    out += address(row, column);
    for (int k = 0; k < run_length; ++k) out.push_back(char('A' + (i + size_t(k)) % 26));
  }
  return out;
}

}  // namespace emulator_streams

#endif
