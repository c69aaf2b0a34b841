// A name that is a named pipe or a device (a script, a file to send, a
// capture file): DOS has no such thing, and opening one on the host waits
// for the other end for ever, or reads for ever. It opens as no file.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>

#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "support/temp_dir.h"

namespace {

TEST(NamedPipe, OpensAsNoFileForReadingOrWriting) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names no pipe in a folder";
#else
  pctest::reset();
  TempDir dir;
  std::string pipe = dir.path("PIPE");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(dos_open(pipe.c_str(), "r"), nullptr);
  EXPECT_EQ(dos_open(pipe.c_str(), "w"), nullptr);
  EXPECT_EQ(dos_open(pipe.c_str(), "rb"), nullptr);
#endif
}

// A device is no DOS file either: /dev/zero as a FLASH or a file to send
// never ended, and its scan ignored Ctrl-Break. Only regular files open.
TEST(NamedPipe, DevicesOpenAsNoFileEitherOnlyRegularFilesDo) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps its devices out of its folders";
#else
  pctest::reset();
  TempDir dir;
  std::string zero = dir.path("ZERO");
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  for (const char* mode : {"r", "rb", "w"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(dos_open("/dev/zero", mode), nullptr);
    EXPECT_EQ(dos_open("/dev/null", mode), nullptr);
    EXPECT_EQ(dos_open(zero.c_str(), mode), nullptr);
  }
  DosFile* file = dos_open(dir.path("plain.txt").c_str(), "w");
  EXPECT_NE(file, nullptr);
  dos_close(file);
#endif
}

}  // namespace
