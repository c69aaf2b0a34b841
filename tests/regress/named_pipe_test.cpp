// Names that are no regular file: a named pipe or a device. What is read
// must be a regular file (/dev/zero as a FLASH or a file to send never
// ended, a FIFO waited for its writer for ever); a capture may go to a
// character device or to a FIFO that a program reads, opened without
// waiting, and a FIFO with no reader is refused at once.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>

#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "support/temp_dir.h"

namespace {

#ifndef _WIN32

TEST(NamedPipe, NothingButARegularFileOpensForReading) {
  pctest::reset();
  TempDir dir;
  std::string pipe = dir.path("PIPE");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string zero = dir.path("ZERO");
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  for (const char* mode : {"r", "rb"}) {
    for (const std::string& name : {pipe, zero, std::string("/dev/zero"), std::string("/dev/null")}) {
      SCOPED_TRACE(name + " " + mode);
      EXPECT_EQ(dos_open(name.c_str(), mode), nullptr);
    }
  }
}

TEST(NamedPipe, ACaptureGoesToACharacterDevice) {
  pctest::reset();
  for (const char* mode : {"w", "wb"}) {
    DosFile* file = dos_open("/dev/null", mode);
    ASSERT_NE(file, nullptr) << mode;
    EXPECT_EQ(dos_write("thrown away\n", 12, file), 12u);
    EXPECT_EQ(dos_close(file), 0);
  }
}

TEST(NamedPipe, ACaptureGoesToAFifoWithAReaderAndIsRefusedAtOnceWithout) {
  pctest::reset();
  TempDir dir;
  std::string pipe = dir.path("PIPE");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // No reader: refused without waiting for one (the test would hang).
  EXPECT_EQ(dos_open(pipe.c_str(), "w"), nullptr);

  int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DosFile* file = dos_open(pipe.c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(dos_write("a\nb", 3, file), 3u);
  EXPECT_EQ(dos_close(file), 0);
  char got[16] = {};
  ssize_t n = read(reader, got, sizeof got);
  close(reader);
  EXPECT_EQ(std::string(got, n > 0 ? size_t(n) : 0), "a\r\nb");
}

#endif

}  // namespace
