#include "board_state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace board {

namespace {

constexpr char HEADER[] = "TARVIK SIM BOARD STATE 1";

std::string to_hex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; i++) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool from_hex(const std::string& text, std::string* bytes) {
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = digit_value(text[i]), low = digit_value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    *bytes += char(high << 4 | low);
  }
  return true;
}

bool parse_address(const std::string& text, uint32_t* address) {
  std::string bytes;
  if (text.size() != 6 || !from_hex(text, &bytes)) return false;
  *address = uint32_t(uint8_t(bytes[0])) << 16 | uint32_t(uint8_t(bytes[1])) << 8 | uint8_t(bytes[2]);
  return true;
}

std::string address_text(uint32_t address) {
  const uint8_t bytes[3] = {uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
  return to_hex(bytes, 3);
}

// The largest file this board writes: every RAM page of the 24-bit
// address space, and the whole flash in lines of one byte.
constexpr size_t RAM_LINE_BYTES = 4 + 7 + 2 * TargetMemory::PAGE_SIZE + 1;  // "ram AAAAAA <hex>\n"
constexpr size_t FLASH_LINE_BYTES = 6 + 2 + 1;                              // "flash HH\n"
constexpr size_t LARGEST_STATE_BYTES = sizeof HEADER + 15 + RAM_LINE_BYTES * (0x1000000 / TargetMemory::PAGE_SIZE) +
                                       FLASH_LINE_BYTES * SimulatedFlash::CAPACITY;

// The whole file when it is a regular file of a state's size; otherwise
// why not ("" when there is none). Opened without waiting, so that a FIFO
// cannot hold the start, and read no further than a state can reach.
bool read_state_file(const std::string& path, std::string* text, std::string* problem) {
#ifdef _WIN32
  // Windows names no FIFO or terminal among its files: only binary mode
  // and no inheritance to ask for.
  int fd = open(path.c_str(), O_RDONLY | O_BINARY | O_NOINHERIT);
#else
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
  if (fd < 0) return false;
  struct stat found;
  if (fstat(fd, &found) != 0 || !S_ISREG(found.st_mode)) {
    close(fd);
    *problem = "not a regular file";
    return false;
  }
  if (uint64_t(found.st_size) > LARGEST_STATE_BYTES) {
    close(fd);
    *problem = "larger than a board's state";
    return false;
  }
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0 && text->size() <= LARGEST_STATE_BYTES)
    text->append(chunk, size_t(got));
  close(fd);
  if (got < 0 || text->size() > LARGEST_STATE_BYTES) {
    *problem = got < 0 ? "cannot be read" : "larger than a board's state";
    return false;
  }
  return true;
}

// The words of a line, split at blanks.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string::npos) break;
    size_t stop = line.find_first_of(" \t\r", start);
    if (stop == std::string::npos) stop = line.size();
    words.push_back(line.substr(start, stop - start));
    at = stop;
  }
  return words;
}

}  // namespace

bool load_board_state(const std::string& path, BoardMemory* memory, std::string* problem) {
  std::string text;
  problem->clear();
  if (!read_state_file(path, &text, problem)) return false;
  *problem = "not a board's state";
  size_t line_end = text.find('\n');
  if (text.substr(0, line_end) != HEADER) return false;

  BoardMemory loaded;
  while (line_end != std::string::npos && line_end + 1 < text.size()) {
    size_t start = line_end + 1;
    line_end = text.find('\n', start);
    std::vector<std::string> fields =
        words_of(text.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start));
    fields.resize(3);
    const std::string &kind = fields[0], &first = fields[1], &second = fields[2];
    std::string bytes;
    uint32_t address = 0;
    if (kind == "started" && parse_address(first, &address)) {
      loaded.started_at = address;
    } else if (kind == "ram" && parse_address(first, &address) && from_hex(second, &bytes) &&
               bytes.size() == TargetMemory::PAGE_SIZE) {
      TargetMemory::Page page;
      for (size_t i = 0; i < page.size(); i++) page[i] = uint8_t(bytes[i]);
      loaded.ram.put_page(address, page);
    } else if (kind == "flash" && from_hex(first, &bytes)) {
      loaded.flash.append(bytes);
    } else {
      return false;  // not a file this board wrote
    }
  }
  memory->ram.clear();  // its no-RAM ranges stay as configured
  for (const auto& [first, page] : loaded.ram.pages()) memory->ram.put_page(first, page);
  memory->flash = loaded.flash;
  memory->started_at = loaded.started_at;
  problem->clear();
  return true;
}

bool save_board_state(const std::string& path, const BoardMemory& memory) {
  // Only a board's own file is replaced, never what the name leads to
  // otherwise (a device, a FIFO).
  struct stat found;
  if (stat(path.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) return false;
  std::string text = std::string(HEADER) + "\n";
  if (memory.started_at != NOT_STARTED) text += "started " + address_text(memory.started_at) + "\n";
  for (const auto& [first, page] : memory.ram.pages())
    text += "ram " + address_text(first) + " " + to_hex(page.data(), page.size()) + "\n";
  for (const std::string& line : memory.flash.lines())
    text += "flash " + to_hex(reinterpret_cast<const uint8_t*>(line.data()), line.size()) + "\n";

  std::string temporary = path + ".new";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) {
    std::remove(temporary.c_str());
    return false;
  }
  // The standard library's rename replaces the old file on Windows too.
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

}  // namespace board
