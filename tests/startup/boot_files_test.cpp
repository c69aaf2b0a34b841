// The program's directory on a host: its path as the host knows it, and
// the BOOT file found beside the program whatever the case of its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "objwrite/object_writer.h"
#include "startup_fixture.h"
#include "support/temp_dir.h"

namespace {

TEST(BootFiles, AreFoundBesideTheProgramWhateverTheCaseOfItsPath) {
  TempDir dir;
  std::filesystem::create_directory(dir.path("Tools"));
  const pctest::Bytes data{'h', 'e', 'l', 'l', 'o'};
  objwrite::Bytes boot = objwrite::content_record(0x000100, data);
  objwrite::Bytes end = objwrite::end_record();
  boot.insert(boot.end(), end.begin(), end.end());
  ASSERT_TRUE(objwrite::write_file(dir.path("Tools/boot"), boot));

  pctest::reset();
  pctest::unset_env("TARVIK");
  // The target's loader wakes up with a boot byte.
  pctest::peer(1).on_byte = [](uint8_t byte) {
    if (byte == 0x00) pctest::peer(1).send(pctest::Bytes{0x55});
  };
  CommandLine line({dir.path("Tools/tarvik")});
  pctest::run([&line] { program_entry(line.argc(), line.argv.data()); },
              [] { return pctest::peer(1).received().size() >= 7; }, 200);

  EXPECT_EQ(std::string(program_dir), dir.path("Tools/"));
  pctest::Bytes expected{0x00};
  expected.insert(expected.end(), data.begin(), data.end());
  expected.push_back(0x30);
  EXPECT_EQ(pctest::peer(1).received(), expected);
}

// Messages name a file as the host knows it: the program's folder and a
// script's path as they were given, not upper-cased as on DOS.
TEST(BootFiles, MissingFilesAreNamedAsTheHostKnowsThem) {
  TempDir dir;
  std::filesystem::create_directory(dir.path("Board"));
  pctest::reset();
  pctest::unset_env("TARVIK");
  std::string script = dir.path("Board/Run.scr");
  pctest::peer(1).on_byte = [](uint8_t byte) {
    if (byte == 0x00) pctest::peer(1).send(pctest::Bytes{0x55});
  };
  CommandLine line({dir.path("Board/tarvik"), "S(" + script + ")"});
  pctest::run([&line] { program_entry(line.argc(), line.argv.data()); }, nullptr, 100);
  std::string shown = screen_text();
  EXPECT_NE(shown.find("scriptpath = " + script + "\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("++++ FILE: " + dir.path("Board/BOOT") + "\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("++++ FILE: " + script + "\n"), std::string::npos) << shown;
}

}  // namespace
