// The DOS file streams' rules, which the model's files and the DOS
// program's both stand on, over a handle in memory and buffers of a few
// bytes, so that every CR LF pair, Ctrl-Z and full buffer meets a buffer's
// end somewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/streams/dos_stream.h"

namespace {

// A file in memory: it takes bytes until room is used up.
struct MemoryFile {
  std::string data;
  size_t at = 0;
  size_t room = std::string::npos;
};
MemoryFile file;

long read_file(int, uint8_t* data, size_t count) {
  size_t n = std::min(count, file.data.size() - file.at);
  file.data.copy(reinterpret_cast<char*>(data), n, file.at);
  file.at += n;
  return long(n);
}
long write_file(int, const uint8_t* data, size_t count) {
  size_t n = std::min(count, file.room - file.data.size());
  file.data.append(reinterpret_cast<const char*>(data), n);
  return long(n);
}
const dos_stream::Transfers memory = {read_file, write_file};

struct Opened {
  dos_stream::Stream stream{};
  uint8_t buffer[8] = {};
  Opened(const std::string& content, size_t size, char kind, bool text) {
    file = MemoryFile{content};
    dos_stream::open(stream, memory, buffer, size, 3, kind, text);
  }
  std::string read_all() {
    std::string out;
    for (int c; (c = dos_stream::get(stream)) >= 0;) out += char(c);
    return out;
  }
  size_t write(const std::string& bytes) {
    return dos_stream::write(stream, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
};

}  // namespace

TEST(DosStream, TextReadingHoldsAtEveryBufferEnd) {
  struct Case {
    std::string stored, read;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb", "a\rb"},         // a lone CR is kept
      {"a\r", "a\r"},           // also as the last byte
      {"\r\r\n\r", "\r\n\r"},   // a CR that follows a CR
      {"a\r\x1A\r\n", "a\r"},   // Ctrl-Z after a CR still ends the file
      {"x\x1A\r\ny", "x"},
  };
  for (const Case& c : cases) {
    for (size_t size = 1; size <= 4; ++size) {
      Opened text(c.stored, size, 'r', true);
      EXPECT_EQ(text.read_all(), c.read) << c.stored << " through " << size << " bytes";
      EXPECT_EQ(dos_stream::get(text.stream), dos_stream::END);
      Opened binary(c.stored, size, 'r', false);
      EXPECT_EQ(binary.read_all(), c.stored);
    }
  }
  // A stream that reads writes nothing back at its end, unread bytes or not.
  Opened part("abcdef", 4, 'r', true);
  EXPECT_EQ(dos_stream::get(part.stream), 'a');
  EXPECT_TRUE(dos_stream::finish(part.stream));
  EXPECT_EQ(file.data, "abcdef");
}

TEST(DosStream, TextWritingStoresEachLfAsCrLfWhateverThePieces) {
  const std::string given = "ab\n\ncd\n\ne";
  for (size_t size = 1; size <= 4; ++size) {
    Opened whole("", size, 'w', true);
    EXPECT_EQ(whole.write("ab\n"), 3u);
    EXPECT_EQ(whole.write("\ncd\n\ne"), 6u);
    EXPECT_TRUE(dos_stream::finish(whole.stream));
    EXPECT_EQ(file.data, "ab\r\n\r\ncd\r\n\r\ne") << size;

    Opened bytes("", size, 'w', true);
    for (char c : given) EXPECT_EQ(bytes.write(std::string(1, c)), 1u);
    EXPECT_TRUE(dos_stream::finish(bytes.stream));
    EXPECT_EQ(file.data, "ab\r\n\r\ncd\r\n\r\ne") << size;

    Opened binary("", size, 'w', false);
    EXPECT_EQ(binary.write(given), given.size());
    EXPECT_TRUE(dos_stream::finish(binary.stream));
    EXPECT_EQ(file.data, given);
  }
}

// A full disk: the file keeps the start of what was written, with no hole;
// what was taken and never reached it is counted; the stream takes no more.
TEST(DosStream, AFileThatRefusesEndsTheStreamWithTheLossCounted) {
  Opened text("", 4, 'w', true);
  file.room = 7;
  EXPECT_EQ(text.write("abc\ndef\nghi"), 7u);  // "abc\n" and "def" taken
  EXPECT_EQ(file.data, "abc\r\nde");
  EXPECT_EQ(text.stream.lost, 3u);  // the "f" of a short write, and the CR LF refused
  EXPECT_EQ(text.write("x"), 0u);
  EXPECT_EQ(text.stream.lost, 4u);
  EXPECT_FALSE(dos_stream::finish(text.stream));
  EXPECT_EQ(file.data, "abc\r\nde");
}

TEST(DosStream, ModesAreReadOrWriteTextOrBinary) {
  struct Case {
    const char* mode;
    bool valid;
    char kind;
    bool text;
  } cases[] = {
      {"r", true, 'r', true},   {"rb", true, 'r', false}, {"w", true, 'w', true},  {"wb", true, 'w', false},
      {"a", true, 'a', true},   {"ab", true, 'a', false}, {"r+", false, 0, false}, {"wb+", false, 0, false},
      {"x", false, 0, false},   {"", false, 0, false},    {nullptr, false, 0, false},
  };
  for (const Case& c : cases) {
    char kind = 0;
    bool text = false;
    ASSERT_EQ(dos_stream::parse_mode(c.mode, &kind, &text), c.valid) << (c.mode ? c.mode : "(none)");
    if (c.valid) {
      EXPECT_EQ(kind, c.kind);
      EXPECT_EQ(text, c.text) << c.mode;
    }
  }
}
