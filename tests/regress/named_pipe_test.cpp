// A name that is a named pipe (a script, a file to send, a capture file):
// DOS has no such thing, and opening one on the host waits for the other
// end for ever. It opens as no file, at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "support/temp_dir.h"

namespace {

TEST(NamedPipe, OpensAsNoFileForReadingOrWriting) {
  pctest::reset();
  TempDir dir;
  std::string pipe = dir.path("PIPE");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(dos_open(pipe.c_str(), "r"), nullptr);
  EXPECT_EQ(dos_open(pipe.c_str(), "w"), nullptr);
  EXPECT_EQ(dos_open(pipe.c_str(), "rb"), nullptr);
}

}  // namespace
