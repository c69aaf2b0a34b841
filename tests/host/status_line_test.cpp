// The status line fitted to the terminal: the reason or the speed first,
// a long path shortened in its middle, a hold shown, how to leave always
// and the other hot keys where they fit.
#include "platform/common/status_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string BY_ID = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";
const std::string HOT_KEYS = "F1 exit  F2 send  F3 capture";

host::StatusParts port(const std::string& state, const std::string& device = BY_ID) {
  host::StatusParts parts;
  parts.port = "COM1";
  parts.state = state;
  parts.device = device;
  return parts;
}

TEST(StatusLine, TheReasonComesFirstAndALongPathIsShortenedInItsMiddle) {
  // The reason takes 39 columns, the exit key 7 and two gaps 4, which leaves 30 for the
  // 60-character path.
  std::string line = host::status_line(port("busy: in use by pid 4242 (minicom)"), 80);
  EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(line.rfind("COM1 busy: in use by pid 4242 (minicom)  /dev/serial/", 0), 0u) << line;
  EXPECT_NE(line.find("...") , std::string::npos) << line;
  EXPECT_EQ(line.substr(line.size() - 19), "if00-port0  F1 exit") << line;
}

TEST(StatusLine, TheSpeedComesFirstAndTheHotKeysWhereTheyFit) {
  std::string narrow = host::status_line(port("57600 8N1"), 80);
  EXPECT_EQ(narrow.rfind("COM1 57600 8N1  /dev/serial/by-id/usb-FTDI", 0), 0u) << narrow;
  EXPECT_EQ(narrow.substr(narrow.size() - 19), "if00-port0  F1 exit") << "the path gives way to how to leave: " << narrow;

  // With the whole path and all hot keys the line needs 14 + 2 + 60 + 2 + 28 = 106 columns. At 80
  // even the exit key alone would need 85, so there the path is cut to 55.
  std::string wide = host::status_line(port("57600 8N1"), 132);
  EXPECT_NE(wide.find("  " + BY_ID + "  "), std::string::npos) << wide;
  EXPECT_EQ(wide.substr(wide.size() - HOT_KEYS.size()), HOT_KEYS) << wide;

  std::string short_path = host::status_line(port("9600 8N1", "/dev/ttyUSB0"), 80);
  EXPECT_EQ(short_path.rfind("COM1 9600 8N1  /dev/ttyUSB0  ", 0), 0u) << short_path;
  EXPECT_EQ(short_path.substr(80 - HOT_KEYS.size()), HOT_KEYS) << short_path;
}

// At 80 columns and wider the line always ends with how to leave; a hint
// gives way first, then the other hot keys, then the end of what is said.
TEST(StatusLine, HowToLeaveIsAlwaysShown) {
  host::StatusParts board;
  board.state = "COM1 built-in board 57600 8N1";
  board.hints = {"a real board: TARVIK_COM1=/dev/ttyUSB0"};
  // One character decides here: with 9600 the state, hint and exit key need 28 + 5 + 38 + 2 + 7 =
  // 80 columns and just fit; with 57600 they need 81. Then the hint goes, and the freed room takes
  // all the hot keys.
  host::StatusParts board_9600 = board;
  board_9600.state = "COM1 built-in board 9600 8N1";
  host::StatusParts crowded = port("NOW IN USE by pid 4242 (python3) - waiting for it to be free");
  crowded.notes = {"COM2 /dev/ttyUSB1: permission denied: only root may open it"};
  struct Case {
    const host::StatusParts& parts;
    size_t width;
    const char* begins;
    std::string ends;
  } cases[] = {
      {board_9600, 80, "COM1 built-in board 9600 8N1  |  a real board: TARVIK_COM1=/dev/ttyUSB0", "  F1 exit"},
      {board, 80, "COM1 built-in board 57600 8N1     ", HOT_KEYS},
      {board, 100, "COM1 built-in board 57600 8N1  |  a real board: TARVIK_COM1=/dev/ttyUSB0  ", "  F1 exit"},
      {board, 132, "COM1 built-in board 57600 8N1  |  a real board: TARVIK_COM1=/dev/ttyUSB0  ", HOT_KEYS},
      {crowded, 80, "COM1 NOW IN USE by pid 4242 (python3) - waiting for it to be free  /dev", "  F1 exit"},
      {crowded, 132, "COM1 NOW IN USE by pid 4242 (python3) - waiting for it to be free  /dev/", "  F1 exit"},
  };
  for (const Case& c : cases) {
    std::string line = host::status_line(c.parts, c.width);
    EXPECT_EQ(line.size(), c.width) << line;
    EXPECT_EQ(line.rfind(c.begins, 0), 0u) << c.width << ": " << line;
    EXPECT_EQ(line.substr(line.size() - c.ends.size()), c.ends) << c.width << ": " << line;
  }
  // The gap and the exit key take 9 of the 80 columns, which leaves 71: COM1 and its blank, then
  // 66 of the 90 letters. No column is left for the path.
  std::string cut = host::status_line(port(std::string(90, 'r')), 80);
  EXPECT_EQ(cut, "COM1 " + std::string(66, 'r') + "  F1 exit");
}

TEST(StatusLine, AHoldAndWhatRunsAreShownBeforeThePath) {
  host::StatusParts parts = port("9600 8N1");
  parts.flags = {"HELD (Ctrl-Q resumes)", "CAPTURE"};
  // Without hot keys even the exit key goes, and the path gets the 33 columns that remain after 45
  // for the state and flags and a gap of 2.
  parts.hot_keys = false;
  std::string line = host::status_line(parts, 80);
  EXPECT_EQ(line.rfind("COM1 9600 8N1  HELD (Ctrl-Q resumes)  CAPTURE  /dev/", 0), 0u) << line;
  EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(line.find("F1"), std::string::npos);
}

TEST(StatusLine, APathIsCutToWhatIsLeftButNeverBelowTheLeast) {
  host::StatusParts parts = port(std::string(70, 'r'));
  parts.hot_keys = false;
  std::string line = host::status_line(parts, 80);
  EXPECT_EQ(line.size(), 80u);
  // The state takes 75 columns and a gap leaves 3, so only the state, which has to survive whole,
  // and the total width are checked.
  EXPECT_EQ(line.substr(0, 75), "COM1 " + std::string(70, 'r'));
  EXPECT_EQ(host::shorten_middle("/dev/ttyUSB0", 40), "/dev/ttyUSB0");
  EXPECT_EQ(host::shorten_middle("abcdefghijklmnopqrstuvwxyz", 13), "abcde...vwxyz");
  // Two columns have no room for the dots, so just the end of the text is kept; at 13 the dots
  // take 3 and each side gets 5.
  EXPECT_EQ(host::shorten_middle("abcdefghijklmnopqrstuvwxyz", 2), "yz");
}

}  // namespace
