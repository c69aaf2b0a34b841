// The numbered errors: their texts and the lines report_error prints.
#include <gtest/gtest.h>

#include <string>

#include "console/output.h"
#include "console/screen.h"
#include "loader/errors.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "support/capture_file.h"
#include "support/temp_dir.h"

namespace {

// Each test starts on a reset PC with the screen set up again, so that rows, cursor and bells
// count from nothing.
class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pctest::reset();
    screen_init();
  }

  // The exact bytes report_error prints, as the capture file holds them
  // (each LF stored as CR LF).
  std::string reported(ErrorCode code) {
    // The capture must be open before the report and closed before the file is read, or buffered
    // bytes could be missing. Several calls in one test use the same name, and each expects its
    // own line alone.
    capture_into(dir.path("capture.txt"));
    report_error(code);
    capture_close();
    return dir.read("capture.txt");
  }

  TempDir dir;
};

}  // namespace

TEST_F(ErrorsTest, ReportedLinesHaveTheirExactFrames) {
  struct Case {
    ErrorCode code;
    uint32_t address;
    const char* line;
  };
  // Code 21 has its own frame, with a hyphen in the name and the address in at least six hex
  // digits: 0x18000 gives 018000, while 0x12345678 keeps all eight. Code 23 is given an address
  // too, to show that it is not printed. Codes without a text, 23 and 0, still print the frame.
  // The bell comes before the line's end.
  const Case cases[] = {
      {1, 0, "++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND \a\r\n"},
      {3, 0, "++++ TARVIK_CONSOLE ERROR : CAN'T CREATE FILE \a\r\n"},
      {16, 0, "++++ TARVIK_CONSOLE ERROR : INVALID OR CORRUPTED OBJECT FILE \a\r\n"},
      {21, 0x18000, "++++ TARVIK-CONSOLE ERROR : NO RAM AT ADDRESS:  018000\a\r\n"},
      {21, 0xFFFFFF, "++++ TARVIK-CONSOLE ERROR : NO RAM AT ADDRESS:  FFFFFF\a\r\n"},
      {21, 0x12345678, "++++ TARVIK-CONSOLE ERROR : NO RAM AT ADDRESS:  12345678\a\r\n"},
      {23, 0x18000, "++++ TARVIK_CONSOLE ERROR :  \a\r\n"},
      {0, 0, "++++ TARVIK_CONSOLE ERROR :  \a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    // report_error is given only the code, so the address has to be in place before the call.
    error_address = c.address;
    EXPECT_EQ(reported(c.code), c.line);
  }
}

TEST_F(ErrorsTest, ReportShowsTheLineRingsOnceAndLeavesLastErrorAlone) {
  // Differs from the code reported next, so that storing 16 here would be noticed.
  last_error = 14;
  report_error(16);
  EXPECT_EQ(pctest::row_text(0), "++++ TARVIK_CONSOLE ERROR : INVALID OR CORRUPTED OBJECT FILE");
  EXPECT_EQ(pctest::cursor_row(), 1);
  EXPECT_EQ(pctest::cursor_column(), 0);
  EXPECT_EQ(pctest::bells(), 1);
  EXPECT_EQ(last_error, 14);
}

TEST_F(ErrorsTest, EveryCodeHasItsText) {
  // Entries not set below stay null and stand for an empty text, so a code that gains a message
  // needs its line here as well.
  const char* texts[ERROR_CODE_COUNT] = {};
  texts[1] = "FILE NOT FOUND";
  texts[2] = "CAN'T OPEN FILE";
  texts[3] = "CAN'T CREATE FILE";
  texts[4] = "ERROR WHILE WRITING TO FILE";
  texts[5] = "CAN'T OPEN READ ONLY FILE FOR WRITE ACCESS";
  texts[6] = "ACCESS TO FILE DENIED";
  texts[7] = "CAN'T CLOSE FILE";
  texts[10] = "MISSING PARAMETER";
  // The blank at the end is part of the text, as it is for code 21.
  texts[11] = "BAD DIGIT ";
  texts[12] = "TOO MANY PARAMETERS";
  texts[13] = "BAD COMMAND";
  texts[14] = "BAD SERIAL TRANSMISSION";
  texts[15] = "BAD HEX RECORD! LOADING ABORTED";
  texts[16] = "INVALID OR CORRUPTED OBJECT FILE";
  texts[17] = "TARGET SYSTEM NOT CONNECTED";
  texts[21] = "NO RAM AT ADDRESS: ";
  texts[29] = "FLASH DOES NOT VERIFY AFTER LOADING";  // the load checked again
  for (unsigned code = 0; code < ERROR_CODE_COUNT; code++) {
    EXPECT_STREQ(error_message(ErrorCode(code)), texts[code] ? texts[code] : "") << code;
  }
  // Past the table there is no text to print.
  EXPECT_STREQ(error_message(43), "");
  EXPECT_STREQ(error_message(255), "");
}
