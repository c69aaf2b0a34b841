// DOS services on host files: text and binary streams, names without regard
// to case, attribute words, the pool of streams, the environment and exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/model/machine.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "support/temp_dir.h"

namespace {

// Each test gets a reset machine and a host folder of its own. Test data goes in and results come
// out through standard binary streams, while the DOS calls under test do the work in between, so a
// change of line ends can only come from the DOS side. Expected text is spelled out byte by byte
// for that reason. A stream that was written has to be closed, by dos_close or by the exit, before
// its file is read back, because bytes may still sit in a buffer until then.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pctest::reset();
    dir = make_temp_folder("tarvik-dos-").generic_string();
  }
  void TearDown() override {
    // Both calls report into this code instead of throwing, because ro.txt exists only in the
    // attribute test and is missing after the others. The write permission comes back before the
    // removal, since some hosts refuse to delete a read-only file.
    std::error_code ignored;
    std::filesystem::permissions(path("ro.txt"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir, ignored);
  }
  static bool make_folder(const std::string& folder) { return std::filesystem::create_directory(folder); }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string write(const std::string& name, const std::string& content) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // content is on disk before the path is returned.
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string slurp(DosFile* file) {
    std::string text;
    // The result stays an int until its sign is tested; narrowed to char first, a byte such as
    // 0xFF could pass for the end. A null stream yields an empty string, since dos_getc answers -1
    // for it.
    for (int c; (c = dos_getc(file)) >= 0;) text += char(c);
    return text;
  }

  std::string dir;
};

}  // namespace

TEST_F(DosTest, TextReadTurnsCrLfIntoLfAndStopsAtCtrlZ) {
  // The CR between b and c has no LF after it and so must survive. The h of "hidden" is no hex
  // digit, so the escape ends at 1A.
  write("t.txt", "a\r\nb\rc\n\r\n\x1Ahidden");
  DosFile* f = dos_open(path("t.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(slurp(f), "a\nb\rc\n\n");
  // The end is lasting: another read after Ctrl-Z does not go on into the hidden bytes.
  EXPECT_EQ(dos_getc(f), -1);
  EXPECT_EQ(dos_close(f), 0);
  f = dos_open(path("t.txt").c_str(), "rb");
  EXPECT_EQ(slurp(f), std::string("a\r\nb\rc\n\r\n\x1Ahidden"));
  dos_close(f);
}

TEST_F(DosTest, TextWriteStoresLfAsCrLfAndCountsTheProgramsBytes) {
  DosFile* f = dos_open(path("o.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Three of the five bytes are LF, so eight bytes reach the file, yet the call reports the five
  // it was given. A caller that compares the result with its own length sees no error.
  EXPECT_EQ(dos_write("a\nb\n\n", 5, f), 5u);
  EXPECT_EQ(dos_write("c", 1, f), 1u);
  EXPECT_EQ(dos_close(f), 0);
  EXPECT_EQ(read("o.txt"), "a\r\nb\r\n\r\nc");
  f = dos_open(path("b.bin").c_str(), "wb");
  EXPECT_EQ(dos_write("a\nb", 3, f), 3u);
  dos_close(f);
  EXPECT_EQ(read("b.bin"), "a\nb");
}

TEST_F(DosTest, GetsReadsLinesOfTheTranslatedText) {
  write("l.txt", "first\r\nsecond line\r\nlast");
  DosFile* f = dos_open(path("l.txt").c_str(), "r");
  // Eight bytes hold seven characters and the terminator, so the second line, twelve characters
  // with its LF, needs two calls: "second " and then "line\n".
  char buffer[8];
  ASSERT_NE(dos_gets(buffer, sizeof buffer, f), nullptr);
  EXPECT_STREQ(buffer, "first\n");
  ASSERT_NE(dos_gets(buffer, sizeof buffer, f), nullptr);
  EXPECT_STREQ(buffer, "second ");  // size - 1 characters
  ASSERT_NE(dos_gets(buffer, sizeof buffer, f), nullptr);
  EXPECT_STREQ(buffer, "line\n");
  ASSERT_NE(dos_gets(buffer, sizeof buffer, f), nullptr);
  EXPECT_STREQ(buffer, "last");
  // Null means that nothing at all was read. The last line, which has no line end, still came back
  // as text in the call before.
  EXPECT_EQ(dos_gets(buffer, sizeof buffer, f), nullptr);
  dos_close(f);
}

TEST_F(DosTest, UngetcGivesTheCharacterBackOnce) {
  write("u.txt", "xy");
  DosFile* f = dos_open(path("u.txt").c_str(), "r");
  EXPECT_EQ(dos_getc(f), 'x');
  // The character given back need not be the one that was read: q comes next although the file
  // holds x, and the file then goes on with y.
  EXPECT_EQ(dos_ungetc('q', f), 'q');
  EXPECT_EQ(dos_ungetc('r', f), -1);
  EXPECT_EQ(dos_getc(f), 'q');
  EXPECT_EQ(dos_getc(f), 'y');
  // The place for a returned character is empty again here, so it is the value -1 itself that is
  // refused.
  EXPECT_EQ(dos_ungetc(-1, f), -1);
  dos_close(f);
}

TEST_F(DosTest, NamesMatchWithoutRegardToCaseAndAnExactMatchWins) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps one file for names that differ only in case";
#endif
  ASSERT_TRUE(make_folder(path("Sub")));
  write("Sub/Run.Scr", "lower");
  write("Sub/RUN.SCR", "upper");
  write("Sub/run.scr", "exact");
  DosFile* f = dos_open(path("SUB/run.scr").c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(slurp(f), "exact");
  dos_close(f);
  // No name matches exactly. In byte order capitals precede small letters, so RUN.SCR comes before
  // Run.Scr, which differs at its second letter, and before run.scr.
  f = dos_open(path("sub/rUn.sCr").c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(slurp(f), "upper");  // of several matches, the first in byte order
  dos_close(f);
  EXPECT_EQ(dos_open(path("SUB/NONE.TXT").c_str(), "r"), nullptr);
  EXPECT_EQ(dos_open(path("SUB").c_str(), "r"), nullptr);  // a directory is no file
}

TEST_F(DosTest, NewFileResolvesOnlyItsDirectory) {
  ASSERT_TRUE(make_folder(path("logs")));
  write("logs/old.txt", "old");
  // LOGS finds the existing folder logs, while the last part matches nothing and is created with
  // the capitals it was given.
  DosFile* f = dos_open(path("LOGS/NEW.TXT").c_str(), "w");
  ASSERT_NE(f, nullptr);
  dos_close(f);
  EXPECT_TRUE(std::filesystem::exists(path("logs/NEW.TXT")));
  f = dos_open(path("LOGS/OLD.TXT").c_str(), "w");  // an existing file is replaced
  dos_close(f);
  // On a host that tells case apart, a second file named OLD.TXT would have left "old" in this
  // one; the empty content shows that the existing file was opened and cut to nothing.
  EXPECT_EQ(read("logs/old.txt"), "");
}

TEST_F(DosTest, AttributeWordsComeFromTheHostFile) {
  ASSERT_TRUE(make_folder(path("d")));
  write("rw.txt", "x");
  write("ro.txt", "x");
  // All write bits go, which is what turns the archive word 0x20 into the read-only word 0x01
  // below.
  std::filesystem::permissions(path("ro.txt"), std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::group_read |
                                                  std::filesystem::perms::others_read);
  uint16_t word = 0;
  EXPECT_EQ(file_attributes(path("d").c_str(), &word), 1);
  EXPECT_EQ(word, 0x10);
  EXPECT_EQ(file_attributes(path("RW.TXT").c_str(), &word), 1);
  EXPECT_EQ(word, 0x20);
  EXPECT_EQ(file_attributes(path("ro.txt").c_str(), &word), 1);
  EXPECT_EQ(word, 0x01);
#ifndef _WIN32  // Windows keeps its devices (NUL) out of the file system
  EXPECT_EQ(file_attributes("/dev/null", &word), 1);
  EXPECT_EQ(word, 0x40);
#endif
  EXPECT_EQ(file_attributes(path("missing").c_str(), &word), 0);
  EXPECT_EQ(file_attributes("", &word), 0);
}

TEST_F(DosTest, PoolHoldsSixteenStreams) {
  write("p.txt", "p");
  // There is one place more than the pool has, for the stream that is opened after another was
  // closed.
  DosFile* files[17] = {};
  for (int i = 0; i < 16; ++i) ASSERT_NE(files[i] = dos_open(path("p.txt").c_str(), "r"), nullptr);
  // The same file may be open many times, so it is the pool that is used up here and not the file.
  EXPECT_EQ(dos_open(path("p.txt").c_str(), "r"), nullptr);
  EXPECT_EQ(dos_close(files[3]), 0);
  EXPECT_NE(files[16] = dos_open(path("p.txt").c_str(), "r"), nullptr);
  EXPECT_EQ(dos_close(nullptr), -1);
  EXPECT_EQ(dos_getc(nullptr), -1);
  EXPECT_EQ(dos_open(path("p.txt").c_str(), "x"), nullptr);
}

TEST_F(DosTest, ExitFlushesAndClosesEveryStream) {
  DosFile* f = dos_open(path("cap.txt").c_str(), "w");
  // Nothing closes this stream before the exit, so the bytes and their translated line end reach
  // the file only through dos_exit.
  dos_write("line\n", 5, f);
  auto r = pctest::run([] { dos_exit(0); });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read("cap.txt"), "line\r\n");
}

// A full disk: what never reached the file is counted, for the open
// stream and, once it is closed, with its path; what did reach it is the
// start of what was written, with no hole.
TEST_F(DosTest, BytesAFullDiskRefusesAreCounted) {
  pctest::disk_space(5000);
  DosFile* f = dos_open(path("cap.txt").c_str(), "wb");
  std::string text;
  // Numbered lines make each stretch of the text different, so a hole or a repeated block would
  // show in the comparison below. The loop may overshoot, and the resize cuts the text to exactly
  // 12000 bytes.
  for (int i = 0; text.size() < 12000; ++i) text += "line " + std::to_string(i) + "\n";
  text.resize(12000);
  size_t taken = 0;
  // These are 120 calls of 100 bytes. The sum counts what the stream accepted, which may include
  // bytes that were buffered and then found no room on the disk.
  for (size_t at = 0; at < text.size(); at += 100) taken += dos_write(text.data() + at, 100, f);
  EXPECT_LT(taken, text.size());
  // The second buffer found the disk full; the stream took no more after.
  EXPECT_EQ(pc::machine_file_lost(f), text.size() - 5000);
  const char* lost_path = nullptr;
  uint32_t lost = 0;
  // While the stream is open its loss is known only by the handle; the list entry with the path
  // appears at the close.
  EXPECT_FALSE(pc::machine_file_loss(0, &lost_path, &lost));
  dos_close(f);
  ASSERT_TRUE(pc::machine_file_loss(0, &lost_path, &lost));
  EXPECT_EQ(lost_path, path("cap.txt"));
  std::string kept = read("cap.txt");
  EXPECT_EQ(kept, text.substr(0, 5000));
  // 12000 bytes offered less 5000 kept gives 7000 lost, whether they were refused at the call or
  // lost from the buffer.
  EXPECT_EQ(lost, text.size() - 5000);
  EXPECT_FALSE(pc::machine_file_loss(1, &lost_path, &lost));
}

TEST_F(DosTest, EnvironmentIsTheMachinesOwnInTests) {
  // A host nearly always has a PATH, so null shows that its variables do not leak into the
  // machine.
  EXPECT_EQ(dos_getenv("PATH"), nullptr);
  pctest::set_env("TARVIK", "2 BR(19200)");
  EXPECT_STREQ(dos_getenv("TARVIK"), "2 BR(19200)");
  pctest::unset_env("TARVIK");
  EXPECT_EQ(dos_getenv("TARVIK"), nullptr);
}

// The host's line stamp (TARVIK_CAPTURE_TIME) in front of each line of a
// text file the program writes, when the line's first byte comes; binary
// files and files opened before it are left as they are.
namespace {
struct CountingStamp : pc::LineStamp {
  int n = 0;
  size_t stamp(char* out, size_t room) override { return size_t(std::snprintf(out, room, "[%d] ", ++n)); }
};
}  // namespace

TEST_F(DosTest, LinesOfATextFileWrittenBeginWithTheStamp) {
  DosFile* before = dos_open(path("before.txt").c_str(), "w");
  CountingStamp stamp;
  pc::machine_set_line_stamp(&stamp);
  DosFile* text = dos_open(path("cap.txt").c_str(), "w");
  DosFile* binary = dos_open(path("cap.bin").c_str(), "wb");
  ASSERT_NE(text, nullptr);
  // Whole texts and single bytes, as the capture copy writes them; an
  // empty line gets its stamp too, the end of the last line none yet.
  for (const char* part : {"ab", "\n", "c", "d\n\nef\ng", "h", "\n"}) {
    for (DosFile* f : {before, text, binary}) EXPECT_EQ(dos_write(part, std::strlen(part), f), std::strlen(part));
  }
  for (DosFile* f : {before, text, binary}) dos_close(f);
  pc::machine_set_line_stamp(nullptr);
  EXPECT_EQ(read("cap.txt"), "[1] ab\r\n[2] cd\r\n[3] \r\n[4] ef\r\n[5] gh\r\n");
  EXPECT_EQ(read("before.txt"), "ab\r\ncd\r\n\r\nef\r\ngh\r\n");
  EXPECT_EQ(read("cap.bin"), "ab\ncd\n\nef\ngh\n");
}
