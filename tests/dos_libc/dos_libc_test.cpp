// The DOS program's own C library, built here under other names, against
// the host's: the formats the program prints with, the cut at the buffer's
// end, and the string functions' edge cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
int dos_snprintf(char* buffer, size_t size, const char* format, ...);
char* dos_strchr(const char* text, int character);
int dos_strcmp(const char* first, const char* second);
void* dos_memmove(void* destination, const void* source, size_t count);
}

namespace {

// Formats the same arguments with both libraries and compares text and returned length, naming the
// format on failure. Results must stay below 64 characters to be compared whole. The format needs
// at least one argument after it, since __VA_ARGS__ follows a comma.
#define SAME_AS_HOST(format, ...)                                                 \
  do {                                                                            \
    char ours[64];                                                                \
    char host[64];                                                                \
    int our_length = dos_snprintf(ours, sizeof ours, format, __VA_ARGS__);       \
    int host_length = std::snprintf(host, sizeof host, format, __VA_ARGS__);     \
    EXPECT_STREQ(ours, host) << format;                                           \
    EXPECT_EQ(our_length, host_length) << format;                                 \
  } while (0)

// Widths are minimums: 1234567 in %6u keeps its seven digits. Zero padding goes after the sign, so
// -42 in %05d gives -0042. The arguments' types must match the conversions, hence the UL and L
// suffixes.
TEST(DosLibc, FormatsAsTheHostDoes) {
  SAME_AS_HOST("%s%s", "C:\\TOOLS\\", "BOOT");
  SAME_AS_HOST("[%c]", 'A');
  SAME_AS_HOST(" AT %u BAUD", 57600u);
  SAME_AS_HOST("%u %u", 0u, 4294967295u);
  SAME_AS_HOST("%6u|%6u", 42u, 1234567u);
  SAME_AS_HOST("%06lX", 0x1A2BUL);
  SAME_AS_HOST("%06lX %lX", 0xFFFFFFUL, 0xDEADBEEFUL);
  SAME_AS_HOST("%x %X %08x", 255u, 255u, 0xABCu);
  SAME_AS_HOST("%d %i %d", -42, 0, 2147483647);
  SAME_AS_HOST("%05d|%-5d|%5d", -42, 7, -7);
  SAME_AS_HOST("%-8s|%8s|%s", "ab", "cd", "");
  SAME_AS_HOST("100%% %s", "done");
  SAME_AS_HOST("%ld %lu", -100000L, 100000UL);
}

TEST(DosLibc, CutsAtTheBufferEndAndCountsTheWhole) {
  // Of the 11 characters of "hello world" four fit beside the NUL, yet the result counts all 11.
  char buffer[5];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(dos_snprintf(buffer, sizeof buffer, "%s world", "hello"), 11);
  EXPECT_STREQ(buffer, "hell");
  // With size 0 not even the terminator may be written; with size 1, below, it is all that is
  // written.
  char untouched = 'x';
  EXPECT_EQ(dos_snprintf(&untouched, 0, "%u", 12345u), 5);
  EXPECT_EQ(untouched, 'x');
  char one[1] = {'x'};
  EXPECT_EQ(dos_snprintf(one, 1, "abc"), 3);
  EXPECT_EQ(one[0], '\0');
}

TEST(DosLibc, StringFunctions) {
  const char text[] = "C:\\TOOLS\\TARVIK.EXE";
  EXPECT_EQ(dos_strchr(text, '\\'), text + 2);
  EXPECT_EQ(dos_strchr(text, '\0'), text + std::strlen(text));
  EXPECT_EQ(dos_strchr(text, 'Z'), nullptr);
  EXPECT_EQ(dos_strcmp("BOOT", "BOOT"), 0);
  // Only the sign of the result is checked, not its size.
  EXPECT_LT(dos_strcmp("BOO", "BOOT"), 0);
  EXPECT_GT(dos_strcmp("BOOT", "BOO"), 0);
  EXPECT_GT(dos_strcmp("\xC9", "A"), 0);  // bytes compare unsigned, as the host's do
  // Each move overlaps in another direction. Copying upwards from the first byte would spoil the
  // first move, giving 0101010789; copying downwards from the last would spoil the second. So the
  // function has to choose its direction by the addresses.
  char overlap[] = "0123456789";
  dos_memmove(overlap + 2, overlap, 5);
  EXPECT_STREQ(overlap, "0101234789");
  dos_memmove(overlap, overlap + 3, 5);
  EXPECT_STREQ(overlap, "1234734789");
}

}  // namespace
