// The bootstrap sequence against a scripted target: the identification
// table, the BOOT stream, the greeting, the check of FLASH against target
// memory, the load, the start, and every failure with its output.
#include "loader_fixture.h"

namespace {

using objwrite::content_record;
using objwrite::end_record;
using objwrite::other_record;

// The 0x30 in this data means a receiver cannot tell the greeting by its value; it has to count
// the BOOT bytes.
const Bytes BOOT_DATA_A = counting(32, 0x30);  // holds the greeting byte itself
const Bytes BOOT_DATA_B = {0xDE, 0xAD, 0xBE};
// 600 bytes written in records of 200 make three blocks, which is why a full load shows command 1
// three times.
const Bytes FLASH_IMAGE = counting(600, 3);
constexpr uint32_t FLASH_AT = 0x10001;

// SetUp arranges a boot that succeeds with a load. Each test then changes the files, the fake's
// replies or its memory before calling boot(), so what differs from the success case is visible in
// the test itself.
class BootTest : public LoaderTest {
 protected:
  FakeTarget target;

  void SetUp() override {
    LoaderTest::SetUp();
    // Only the two content records may reach the line: the other record between them and the two
    // bytes after the end record must be left out of the stream.
    write("BOOT", join({content_record(0x8000, BOOT_DATA_A), other_record(0x20, {1, 2, 3}),
                        content_record(0x9000, BOOT_DATA_B, 0xE9), end_record(), Bytes{0xB9, 0x09}}));
    // 32 + 3 = 35 bytes of record data. A test that writes a BOOT with more or fewer data bytes
    // and expects a greeting answer must change this too.
    target.boot_length = BOOT_DATA_A.size() + BOOT_DATA_B.size();
    write("FLASH", objwrite::object_file(FLASH_AT, FLASH_IMAGE, 200));
  }

  // 0xEEEE is none of the results expected here (0, 1 or 2), so it shows up as a boot_target that
  // did not return.
  uint16_t boot() {
    uint16_t result = 0xEEEE;
    run([&] { result = boot_target(); });
    return result;
  }
  Bytes boot_stream() const { return join({BOOT_DATA_A, BOOT_DATA_B}); }
  // What the line carried before the monitor's packets.
  Bytes wake_stream_greeting() const { return join({Bytes{0x00}, boot_stream(), Bytes{0x30}}); }
  // Puts the image where FLASH would load it, so that the range checksum already matches and the
  // load is skipped.
  void preload_flash() {
    for (size_t i = 0; i < FLASH_IMAGE.size(); i++) target.memory[uint32_t(FLASH_AT + i)] = FLASH_IMAGE[i];
  }
  // Each of the first four rows ends in a bar: a blank screen is "||||", and a text that starts
  // after one bar stands on row 1.
  static std::string screen() {
    std::string s;
    for (int r = 0; r < 4; r++) s += row(r) + "|";
    return s;
  }
  // The line still delivers the target's bytes to the terminal.
  static void expect_line_receives() {
    // A receive time-out left set by a failed boot would outlive it, so it must be back at 0
    // before the byte is sent.
    EXPECT_EQ(rx_timeout, 0);
    pctest::peer(1).send(Bytes{'Z'});
    run([] {
      while (!serial_pump()) {
      }
    });
    EXPECT_EQ(serial_get(), 'Z');
  }
};

TEST_F(BootTest, FreshTargetGetsBootFlashAndTheStart) {
  EXPECT_EQ(boot(), 0);
  EXPECT_EQ(target.stream, boot_stream());
  // 37 bytes: the wake byte, 35 bytes of BOOT and the greeting byte. Everything after them is
  // monitor packets.
  EXPECT_EQ(Bytes(wire().begin(), wire().begin() + 37), wake_stream_greeting());
  // 16 asks for the range checksum, 1 writes a block and 6 starts the program.
  EXPECT_EQ(target.commands(), (std::vector<uint8_t>{16, 1, 1, 1, 6}));
  // The range runs from the first byte to the even address after the last.
  EXPECT_EQ(target.packets[0].bytes, FakeTarget::with_checksum({0x10, 0x01, 0x00, 0x01, 0x02, 0x59}));
  // The second and third blocks begin at 0100C9 and 010191; a wrong step between blocks would
  // leave a gap or an overlap here.
  EXPECT_EQ(target.memory_range(FLASH_AT, FLASH_IMAGE.size()), FLASH_IMAGE);
  EXPECT_EQ(target.started_at, FLASH_AT);
  // The last character is the progress mark, which depends on how far the load came: a backslash
  // after three blocks, C4 when the second is refused.
  EXPECT_EQ(row(0), "Loading Flash-Utilities: \\");
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(target.packets.back().cursor_row, 1);  // the newline came before the start
}

TEST_F(BootTest, TargetHoldingTheImageIsOnlyChecked) {
  // With a matching checksum neither the load nor its "Loading" text may appear, so the screen
  // stays blank.
  preload_flash();
  EXPECT_EQ(boot(), 0);
  EXPECT_EQ(target.commands(), (std::vector<uint8_t>{16, 6}));
  EXPECT_EQ(target.started_at, FLASH_AT);
  EXPECT_EQ(screen(), "||||");
}

TEST_F(BootTest, HexFlashFileIsCheckedLoadedAndStarted) {
  write("FLASH", objwrite::hex_file(FLASH_AT, FLASH_IMAGE));
  EXPECT_EQ(boot(), 0);
  EXPECT_EQ(target.memory_range(FLASH_AT, FLASH_IMAGE.size()), FLASH_IMAGE);
  EXPECT_EQ(target.started_at, FLASH_AT);
  // The 25 characters end before the progress mark, whose shape depends on how many blocks the hex
  // file gives.
  EXPECT_EQ(row(0).substr(0, 25), "Loading Flash-Utilities: ");

  // The same target booted again: the image is there, nothing is loaded.
  target.stage = FakeTarget::Stage::asleep;
  // The recorded stream and packets are emptied for the second boot, but the memory is kept: it is
  // what makes the checksum match this time.
  target.stream.clear();
  target.packets.clear();
  EXPECT_EQ(boot(), 0);
  EXPECT_EQ(target.commands(), (std::vector<uint8_t>{16, 6}));
}

// An id of -1 stands for a target that does not answer; row0 is the whole first row, empty where
// the boot stops without a message.
struct IdCase {
  const char* name;
  int id;
  uint16_t result;
  const char* row0;
};
// GoogleTest finds this by argument lookup and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const IdCase& c, std::ostream* out) { *out << c.name; }

class BootIdTest : public BootTest, public ::testing::WithParamInterface<IdCase> {};

// These answers all end the boot before BOOT is streamed, with three different results: 1 for
// silence or an unknown byte, 0 for FF and 2 for AA.
TEST_P(BootIdTest, OnlyTheWakeUpByteGoesOut) {
  target.id_byte = GetParam().id;
  EXPECT_EQ(boot(), GetParam().result);
  EXPECT_EQ(wire(), Bytes{0x00});
  EXPECT_EQ(row(0), GetParam().row0);
  EXPECT_EQ(row(1), "");
  expect_line_receives();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BootIdTest,
    ::testing::Values(IdCase{"Silent", -1, 1, ""}, IdCase{"Unknown", 0x12, 1, ""},
                      IdCase{"LeaveAlone", 0xFF, 0, ""},
                      IdCase{"NeedsReset", 0xAA, 2,
                             "++++ ERROR: PRESS THE RESET BUTTON ON THE TARGET SYSTEM AND TRY AGAIN!"}),
    [](const ::testing::TestParamInfo<IdCase>& info) { return std::string(info.param.name); });

TEST_F(BootTest, EveryBootIdentificationStreamsBoot) {
  // The rounds share one peer and one fake, so what was received and the stage are reset each
  // time. The greeting stays unanswered to end every round before the monitor's packets, which
  // leaves the same short wire to compare.
  for (int id : {0x55, 0x5A, 0xA5, 0xB5, 0xC5, 0xD5}) {
    pctest::peer(1).clear_received();
    target.stage = FakeTarget::Stage::asleep;
    target.stream.clear();
    target.id_byte = id;
    target.greeting_answer = -1;
    EXPECT_EQ(boot(), 2) << id;
    EXPECT_EQ(wire(), wake_stream_greeting()) << id;
  }
}

TEST_F(BootTest, UnansweredGreetingIsAConfigurationError) {
  target.greeting_answer = -1;
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(wire(), wake_stream_greeting());
  // Row 0 is empty because the error starts on a new row; no "Loading" text has been shown yet.
  EXPECT_EQ(screen(), "|++++ ERROR: CONFIGURATION ERROR!|||");
  expect_line_receives();
}

TEST_F(BootTest, WrongGreetingAnswerIsAConfigurationError) {
  target.greeting_answer = 0x55;
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(screen(), "|++++ ERROR: CONFIGURATION ERROR!|||");
  EXPECT_TRUE(target.packets.empty());
}

TEST_F(BootTest, MissingBootFileIsNamed) {
  std::filesystem::remove(dir.path("BOOT"));
  EXPECT_EQ(boot(), 2);
  // The wake byte has gone out before the missing file ends the boot, but no data and no greeting
  // follow it.
  EXPECT_EQ(wire(), Bytes{0x00});
  EXPECT_EQ(screen(), "|++++ FILE: " + dir.path("BOOT") + "|++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND||");
  EXPECT_EQ(pctest::bells(), 1);
}

TEST_F(BootTest, CorruptContentRecordIsFoundAfterItsDataWentOut) {
  // BOOT is sent while it is read, and a record's check comes after its data. The three bytes of
  // the bad record are therefore on the line already, while the third record and the greeting are
  // held back.
  write("BOOT", join({content_record(0x8000, BOOT_DATA_A), corrupt_last(content_record(0x9000, BOOT_DATA_B)),
                      content_record(0xA000, {1, 2}), end_record()}));
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(wire(), join({Bytes{0x00}, boot_stream()}));
  EXPECT_EQ(screen(),
            "|++++ ERROR: DATA RECORD WRONG!|++++ TARVIK_CONSOLE ERROR : INVALID OR CORRUPTED OBJECT FILE||");
}

TEST_F(BootTest, CorruptOtherRecordIsASymbolRecordError) {
  // The bad record carries no stream data, so only the 32 bytes before it are sent; the good
  // content record after it is not reached.
  write("BOOT", join({content_record(0x8000, BOOT_DATA_A), corrupt_last(other_record(0x20, {1})),
                      content_record(0x9000, BOOT_DATA_B), end_record()}));
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(wire(), join({Bytes{0x00}, BOOT_DATA_A}));
  EXPECT_EQ(screen(),
            "|++++ ERROR: SYMBOL RECORD WRONG!|++++ TARVIK_CONSOLE ERROR : INVALID OR CORRUPTED OBJECT FILE||");
}

TEST_F(BootTest, BreakEndsTheStreamAtTheNextRecord) {
  // The flag is up before the first record is read, so no BOOT data goes out and the greeting
  // follows the wake byte directly. The fake is still waiting for 35 bytes, and the boot ends as a
  // failed greeting.
  run([] { break_flag = 1; });
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(wire(), (Bytes{0x00, 0x30}));
  EXPECT_EQ(row(1), "++++ ERROR: CONFIGURATION ERROR!");
}

// A Ctrl-C during the load (or the scan before it) stops the reading of
// FLASH as at its end; what was loaded by then is not started, and the
// run does not count as booted.
class BreakDuringLoad : public BootTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(BreakDuringLoad, LeavesThePartImageUnstarted) {
  size_t break_at = GetParam();  // the number of commands when the break comes
  // The packet being answered is already counted: 1 is the range check, 3 is the second block (16,
  // 1, 1). Each is still answered as usual, so it is the break and not a refusal that stops the
  // boot. The zero checksum does not match the image and brings on the load.
  target.answer = [this, break_at](const FakeTarget::Packet& p) {
    if (target.commands().size() == break_at) break_flag = 1;
    if (p.command() == 16) return FakeTarget::data_reply(0);
    return Bytes{0x06};
  };
  EXPECT_EQ(boot(), 2);
  std::vector<uint8_t> commands = target.commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 6), 0);
  ASSERT_NE(boot_problem(), nullptr);
  EXPECT_STREQ(boot_problem(), "boot broken off by Ctrl-C: FLASH not started");
  EXPECT_EQ(run_status, EXIT_BOOT);
  EXPECT_EQ(break_flag, 1);  // the terminal still hands the Ctrl-C to the board
}

// At the range check, before the first block, and after the second block.
INSTANTIATE_TEST_SUITE_P(Moments, BreakDuringLoad, ::testing::Values(size_t(1), size_t(3)));

TEST_F(BootTest, BreakDuringTheScanStartsNothing) {
  // The break comes with the greeting's answer, before FLASH is read.
  auto take = pctest::peer(1).on_byte;
  // The fake's own handler runs first, since it is what moves the stage to monitor. From that
  // point until the first packet is recorded the break is raised, which places it before the range
  // check.
  pctest::peer(1).on_byte = [this, take](uint8_t b) {
    take(b);
    if (target.stage == FakeTarget::Stage::monitor && target.packets.empty()) break_flag = 1;
  };
  EXPECT_EQ(boot(), 2);
  EXPECT_TRUE(target.packets.empty());
  ASSERT_NE(boot_problem(), nullptr);
  EXPECT_EQ(std::string(boot_problem()).substr(0, 26), "boot broken off by Ctrl-C:");
}

TEST_F(BootTest, MissingFlashFileIsNamed) {
  std::filesystem::remove(dir.path("FLASH"));
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(screen(), "|++++ FILE: " + dir.path("FLASH") + "|++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND||");
  // FLASH is looked for only after the greeting, yet before any monitor command is sent.
  EXPECT_TRUE(target.packets.empty());
}

// A FLASH without a single data record is no image: it is refused before
// any monitor command, instead of a range check at FFFFFF and a start there.
Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

class FlashWithoutData : public BootTest, public ::testing::WithParamInterface<Bytes> {};

// The error stands on row 0 here, not on row 1 as with a bad BOOT file.
TEST_P(FlashWithoutData, IsRefusedAsCorrupted) {
  write("FLASH", GetParam());
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(screen(), "++++ TARVIK_CONSOLE ERROR : INVALID OR CORRUPTED OBJECT FILE||||");
  EXPECT_TRUE(target.packets.empty());
}

// Some of these are well formed and merely hold no data, such as the hex file with just its
// end-of-file record; others are no image at all, down to the empty file. All must end alike.
INSTANTIATE_TEST_SUITE_P(
    Files, FlashWithoutData,
    ::testing::Values(text_bytes("this is not a flash image"), Bytes(64, 0x00),
                      text_bytes(":00000001FF\r\n"), end_record(),
                      join({other_record(0x20, {1, 2}), end_record()}), Bytes{}));

TEST_F(BootTest, CorruptFlashFileIsReportedBeforeAnythingIsSent) {
  Bytes flash = objwrite::object_file(FLASH_AT, FLASH_IMAGE, 200);
  // One flipped bit well into the file. Unlike BOOT, FLASH is read through once before the first
  // command, so the damage is found before the target is asked anything.
  flash[300] ^= 1;
  write("FLASH", flash);
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(screen(), "++++ TARVIK_CONSOLE ERROR : INVALID OR CORRUPTED OBJECT FILE||||");
  EXPECT_TRUE(target.packets.empty());
}

TEST_F(BootTest, FailedRangeChecksumGivesUpSilently) {
  // A refused range check is not taken for a mismatch: it ends the boot instead of starting a
  // load.
  target.answer = [](const FakeTarget::Packet&) { return FakeTarget::nak(1); };
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(target.commands(), std::vector<uint8_t>{16});
  EXPECT_EQ(screen(), "||||");
}

TEST_F(BootTest, SilentMonitorLeavesTheLineReceiving) {
  target.answer = [](const FakeTarget::Packet&) { return Bytes{}; };
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(screen(), "||||");
  expect_line_receives();
}

TEST_F(BootTest, RefusalInTheMiddleOfTheLoadIsAConfigurationError) {
  target.answer = [this](const FakeTarget::Packet& p) {
    // The second block covers 0100C9 to 010190, so the refused address 010100 lies inside it. The
    // third block must not follow.
    if (p.command() == 1 && target.commands().size() == 3) return FakeTarget::nak(3, {0, 0x01, 0x01, 0x00});
    if (p.command() == 16) return FakeTarget::data_reply(0);
    return Bytes{0x06};
  };
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(target.commands(), (std::vector<uint8_t>{16, 1, 1}));
  EXPECT_EQ(screen(), "Loading Flash-Utilities: \xC4|++++ ERROR: CONFIGURATION ERROR!|||");
}

TEST_F(BootTest, RefusedStartGivesUpSilently) {
  preload_flash();
  // The reply is the image's true checksum, which skips the load and makes the start the first
  // command to be refused.
  target.answer = [this](const FakeTarget::Packet& p) {
    if (p.command() == 16) return FakeTarget::data_reply(objwrite::image_checksum(FLASH_AT, FLASH_IMAGE));
    return FakeTarget::nak(7);
  };
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(target.commands(), (std::vector<uint8_t>{16, 6}));
  EXPECT_EQ(screen(), "||||");
}

// Every stage that stops the boot says why, naming the stage, and leaves
// the run's status: a file that cannot be used is the configuration, the
// board's silence or refusal is the boot.
class BootStopTest;
// arrange changes the fixture just before the boot. It takes the fixture by reference, which is
// why BootStopTest is declared ahead: that class in turn needs StopCase as its parameter type.
struct StopCase {
  const char* name;
  std::function<void(BootStopTest&)> arrange;
  const char* problem;  // the start of boot_problem()
  uint8_t status;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class BootStopTest : public BootTest, public ::testing::WithParamInterface<StopCase> {
 public:
  // The table's lambdas are not members of the fixture, so they reach the protected target and dir
  // through these public methods.
  FakeTarget& board() { return target; }
  void remove(const char* name) { std::filesystem::remove(dir.path(name)); }
};

// The range check gets a checksum that does not match, so that the boot goes on to the load; any
// other command gets the refusal.
Bytes refuse(uint8_t command, Bytes refusal) {
  return command == 16 ? FakeTarget::data_reply(0) : refusal;
}

TEST_P(BootStopTest, SaysTheStageAndLeavesTheStatus) {
  GetParam().arrange(*this);
  EXPECT_NE(boot(), 0);
  // An assertion that ends the test, because the next line would build a string from a null
  // pointer.
  ASSERT_NE(boot_problem(), nullptr);
  EXPECT_EQ(std::string(boot_problem()).substr(0, strlen(GetParam().problem)), GetParam().problem)
      << boot_problem();
  // Strictly less, so that the terminating zero fits within BOOT_PROBLEM_SIZE as well.
  EXPECT_LT(strlen(boot_problem()), size_t(BOOT_PROBLEM_SIZE));
  EXPECT_EQ(run_status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, BootStopTest,
    ::testing::Values(
        StopCase{"SilentBoard", [](BootStopTest& t) { t.board().id_byte = -1; },
                 "no answer to the wake byte: reset the board, check the rate B(n) and the port", EXIT_BOOT},
        StopCase{"UnknownId", [](BootStopTest& t) { t.board().id_byte = 0x12; },
                 "answer 12 to the wake byte", EXIT_BOOT},
        StopCase{"NeedsReset", [](BootStopTest& t) { t.board().id_byte = 0xAA; },
                 "the loader answered AA to the wake byte", EXIT_BOOT},
        StopCase{"MissingBoot", [](BootStopTest& t) { t.remove("BOOT"); },
                 "boot stopped: the BOOT file is missing", EXIT_CONFIG},
        StopCase{"SilentGreeting", [](BootStopTest& t) { t.board().greeting_answer = -1; },
                 "no answer to the greeting after BOOT", EXIT_BOOT},
        StopCase{"WrongGreeting", [](BootStopTest& t) { t.board().greeting_answer = 0x55; },
                 "answer 55 to the greeting after BOOT", EXIT_BOOT},
        StopCase{"MissingFlash", [](BootStopTest& t) { t.remove("FLASH"); },
                 "boot stopped: the FLASH file is missing", EXIT_CONFIG},
        StopCase{"SilentMonitor",
                 [](BootStopTest& t) { t.board().answer = [](const FakeTarget::Packet&) { return Bytes{}; }; },
                 "no answer to range_checksum", EXIT_BOOT},
        StopCase{"BadChecksumReply",
                 [](BootStopTest& t) { t.board().answer = [](const FakeTarget::Packet&) { return FakeTarget::nak(1); }; },
                 "a bad answer to range_checksum", EXIT_BOOT},
        StopCase{"NoRamForABlock",
                 [](BootStopTest& t) {
                   // The first block is refused already, and it ends at 0100C8. The 010100 in the
                   // message therefore comes from the target's reply, not from the block's own
                   // address.
                   t.board().answer = [](const FakeTarget::Packet& p) {
                     return refuse(p.command(), FakeTarget::nak(3, {0, 0x01, 0x01, 0x00}));
                   };
                 },
                 "write_block refused: no RAM at 010100", EXIT_BOOT},
        StopCase{"RefusedStart",
                 [](BootStopTest& t) {
                   // Check and blocks pass and only the start is refused; the 7 in the reply is
                   // reported as code 25.
                   t.board().answer = [](const FakeTarget::Packet& p) {
                     return p.command() == 6 ? FakeTarget::nak(7) : p.command() == 16 ? FakeTarget::data_reply(0) : Bytes{0x06};
                   };
                 },
                 "start_program refused (code 25)", EXIT_BOOT}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(BootTest, GoodBootLeavesNoProblem) {
  EXPECT_EQ(boot(), 0);
  EXPECT_EQ(boot_problem(), nullptr);
  EXPECT_EQ(run_verdict(), 0);
}

// A run that ends while the boot is under way (a signal) has not reached
// the flash utilities either.
TEST_F(BootTest, EndDuringTheBootIsTheBootsFailure) {
  // The verdict is taken inside the fake's answer, while boot_target is still waiting for it. 0xEE
  // would mean that no packet came. How the boot itself ends does not matter, so its result is
  // dropped.
  uint8_t during = 0xEE;
  target.answer = [&during](const FakeTarget::Packet&) {
    during = run_verdict();
    return FakeTarget::data_reply(0);
  };
  boot();
  EXPECT_EQ(during, EXIT_BOOT);
}

// TARVIK_VERIFY asks for the range checksum again after a load.
class VerifyTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    pctest::set_env("TARVIK_VERIFY", "1");
  }
  // The environment belongs to the whole process; left set, the variable would add a second range
  // check to later tests.
  void TearDown() override { pctest::unset_env("TARVIK_VERIFY"); }
};

TEST_F(VerifyTest, LoadIsCheckedAgainBeforeTheStart) {
  EXPECT_EQ(boot(), 0);
  EXPECT_EQ(target.commands(), (std::vector<uint8_t>{16, 1, 1, 1, 16, 6}));
  // Packet 4 is the second check, after the first check and three blocks; its address, length and
  // checksum bytes must equal the first one's.
  EXPECT_EQ(target.packets[4].bytes, target.packets[0].bytes);  // the same range
  EXPECT_EQ(target.started_at, FLASH_AT);
}

TEST_F(VerifyTest, ImageAlreadyThereNeedsNoSecondCheck) {
  // The first check has compared the very bytes that would be verified, so the setting adds
  // nothing when no load took place.
  preload_flash();
  EXPECT_EQ(boot(), 0);
  EXPECT_EQ(target.commands(), (std::vector<uint8_t>{16, 6}));
}

TEST_F(VerifyTest, MismatchIsReportedAndTheImageNotStarted) {
  // The board keeps every block but one byte of the last.
  target.answer = [this](const FakeTarget::Packet& p) {
    if (p.command() == 1) {
      Bytes data = p.data();
      for (size_t i = 0; i < data.size(); i++) target.memory[uint32_t(p.address() + i)] = data[i];
      // This runs after every block, always on the image's first byte. The first block writes and
      // flips it, the second flips it back, the third flips it again, so it ends wrong by 0x40. An
      // even number of blocks would leave it right, and the test would no longer see a mismatch.
      target.memory[FLASH_AT] ^= 0x40;
      return Bytes{0x06};
    }
    // The length follows the three address bytes, high byte first: 02 59 is 601.
    size_t length = size_t(p.bytes[4]) << 8 | p.bytes[5];
    return FakeTarget::data_reply(objwrite::image_checksum(p.address(), target.memory_range(p.address(), length)));
  };
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(target.commands(), (std::vector<uint8_t>{16, 1, 1, 1, 16}));
  // The fake's start address still has the value it holds when no start command came.
  EXPECT_EQ(target.started_at, 0xFFFFFFFFu);
  EXPECT_EQ(row(1), "++++ TARVIK_CONSOLE ERROR : FLASH DOES NOT VERIFY AFTER LOADING");
  EXPECT_EQ(run_status, EXIT_BOOT);
  ASSERT_NE(boot_problem(), nullptr);
  EXPECT_NE(std::string(boot_problem()).find("does not verify"), std::string::npos);
}

TEST_F(VerifyTest, SilentSecondCheckDoesNotStart) {
  target.answer = [this](const FakeTarget::Packet& p) {
    // The first check is command 1 and gets an answer that leads to the load; the check after the
    // load is command 5 and gets silence.
    if (p.command() == 16 && target.commands().size() > 1) return Bytes{};
    return p.command() == 16 ? FakeTarget::data_reply(0) : Bytes{0x06};
  };
  EXPECT_EQ(boot(), 2);
  EXPECT_EQ(target.commands(), (std::vector<uint8_t>{16, 1, 1, 1, 16}));
  EXPECT_EQ(std::string(boot_problem()).substr(0, 44), "no answer to range_checksum after the load: ");
}

TEST_F(VerifyTest, SettingOffLeavesTheWireAsItWas) {
  for (const char* off : {"0", "no", "off", ""}) {
    pctest::set_env("TARVIK_VERIFY", off);
    target.stage = FakeTarget::Stage::asleep;
    target.stream.clear();
    target.packets.clear();
    // The memory must go too: with the image left from the round before, the check would match and
    // only 16 and 6 would be sent.
    target.memory.clear();
    EXPECT_EQ(boot(), 0) << off;
    EXPECT_EQ(target.commands(), (std::vector<uint8_t>{16, 1, 1, 1, 6})) << off;
  }
}

}  // namespace
