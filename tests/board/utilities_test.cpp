// The flash utilities: echo, line editing, the commands, the simulated
// flash, key reports, the drawing and the flood with XON/XOFF.
#include "board_wire.h"
#include "flash_utilities.h"

namespace {

using board::BoardConfig;
using board::SimBoard;

// Works the simulated board's utility prompt from the sender's end of the wire and checks the
// exact bytes that come back. A test calls start() first, which builds the board, puts a wire on
// it and keeps the greeting; after that command() types a whole line and returns the reply without
// its echo. Where a control byte has to arrive in the middle of a flood, push() and drain() take
// the output in pieces. Flash contents carry over between the commands of one test, so their order
// counts.
constexpr char PROMPT[] = "> ";

class Utilities : public ::testing::Test {
 protected:
  void start(const BoardConfig& c = BoardConfig()) {
    board = std::make_unique<SimBoard>(c);
    wire = std::make_unique<Wire>(*board);
    greeting = wire->start_utilities();
  }
  // Types a line and gives what came back after its echo ("cmd\r\n").
  std::string command(const std::string& line) {
    std::string out = as_text(wire->send(line + "\r"));
    std::string echo = line + "\r\n";
    EXPECT_EQ(out.substr(0, echo.size()), echo);
    // A reply shorter than the echo is given back whole: the check above has failed by then, and
    // the test goes on to its own comparison.
    return out.size() >= echo.size() ? out.substr(echo.size()) : out;
  }

  std::unique_ptr<SimBoard> board;
  // Built on *board and declared after it, so it is destroyed first.
  std::unique_ptr<Wire> wire;
  std::string greeting;
};

TEST_F(Utilities, GreetAndEchoEveryByteAsItComes) {
  start();
  EXPECT_EQ(greeting, "\r\nTARVIK SIM FLASH UTILITIES 1.0\r\n> ");
  // Byte by byte, as a sender paced by the echo sees it.
  for (char c : std::string("xyz\tq x")) EXPECT_EQ(wire->send(std::string(1, c)), Bytes{uint8_t(c)});
  EXPECT_EQ(as_text(wire->send(std::string("\b"))), "\b \b");
  // The tab ends the command word, so the message names xyz and leaves out the q behind it.
  EXPECT_EQ(as_text(wire->send("\r")), "\r\nUNKNOWN COMMAND: xyz (help lists the commands)\r\n> ");
  EXPECT_EQ(as_text(wire->send(std::string("\b"))), "\a");  // nothing left to rub out
  EXPECT_EQ(as_text(wire->send("ab\x03")), "ab^C\r\n> ");
}

TEST_F(Utilities, FlashLinesAreWrittenListedReadAndErased) {
  start();
  EXPECT_EQ(command("write hello world"), "WRITTEN: LINE 1, 11 BYTES\r\n> ");
  EXPECT_EQ(command("PUT second line"), "WRITTEN: LINE 2, 11 BYTES\r\n> ");
  // Two lines of 11 bytes make 22 in use: no terminator or header is counted.
  EXPECT_EQ(command("di"), "FLASH: 2 LINES, 22 OF 65536 BYTES USED\r\n   1    11  hello world\r\n"
                           "   2    11  second line\r\n> ");
  EXPECT_EQ(command("read"), "hello world\r\nsecond line\r\nEND OF FLASH (2 LINES)\r\n> ");
  EXPECT_EQ(board->flash_lines(), (std::vector<std::string>{"hello world", "second line"}));
  EXPECT_EQ(command("e"), "FLASH ERASED\r\n> ");
  EXPECT_EQ(command("read"), "END OF FLASH (0 LINES)\r\n> ");
}

TEST_F(Utilities, CommandsByNameOrUniquePrefix) {
  start();
  EXPECT_EQ(command(""), PROMPT);
  EXPECT_EQ(command("   "), PROMPT);
  EXPECT_EQ(command("d"), "UNKNOWN COMMAND: d (help lists the commands)\r\n> ");  // dir or draw
  EXPECT_NE(command("HELP").find("flood <n>"), std::string::npos);
  EXPECT_NE(command("he").find("write <text>"), std::string::npos);
  EXPECT_EQ(command("flood"), "USAGE: flood <bytes>\r\n> ");
  EXPECT_EQ(command("mem"), "USAGE: mem <hex address> [count]\r\n> ");
}

TEST_F(Utilities, AnOverlongLineIsRefusedWhole) {
  start();
  // Six characters of command and 200 of text make 206. command() still expects all of them back
  // as echo, so the refusal shows after the CR, and not even a shortened line is stored.
  std::string line = "write " + std::string(board::FlashUtilities::LINE_LIMIT, 'x');
  EXPECT_EQ(command(line), "LINE TOO LONG (MORE THAN 200 CHARACTERS), IGNORED\r\n> ");
  EXPECT_TRUE(board->flash_lines().empty());
}

TEST_F(Utilities, KeysReportsEachByteUntilEsc) {
  start();
  EXPECT_EQ(command("keys"), "PRESS KEYS, ESC ENDS\r\n");
  EXPECT_EQ(as_text(wire->send(Bytes{'a', 0x00, 0x0D, 0xE0})), "KEY 61\r\nKEY 00\r\nKEY 0D\r\nKEY E0\r\n");
  EXPECT_EQ(as_text(wire->send(Bytes{0x1B})), "KEY 1B\r\nEND OF KEYS\r\n> ");
  EXPECT_EQ(as_text(wire->send("x")), "x");  // editing a line again
}

TEST_F(Utilities, DrawUsesTheScreenControlSet) {
  start();
  std::string picture = command("draw");
  // The literals here are split after \x1b where E, 0 or 1 follows, since a hex digit would be
  // read as part of the escape.
  EXPECT_EQ(picture.substr(0, 2), "\x1b" "E");
  for (const char* part : {"\x1b= $", "\x1bpREVERSE VIDEO\x1bq", "\x1b" "0UNDERLINED\x1b" "1", "\x1b(BRIGHT\x1b)",
                           "\xc9\xcd", "\xc4\xc4\xc4"}) {
    EXPECT_NE(picture.find(part), std::string::npos) << part;
  }
  // A position is sent as 32 plus the number: '.' is 46, so row 14, and the blank is 32, so column
  // 0.
  EXPECT_EQ(picture.substr(picture.size() - 6), "\x1b=. > ");  // row 14, column 0, the prompt
}

TEST_F(Utilities, FloodSendsExactlyTheBytesAsked) {
  constexpr size_t LINE = 63;
  start();
  // The sizes lie around a line's end. 62 stops between CR and LF and still gets a full CR LF, 63
  // needs none, and 5000 is 79 lines and 23 bytes.
  for (size_t n : {size_t(0), size_t(1), LINE - 1, LINE, LINE + 1, size_t(5000)}) {
    std::string out = command("flood " + std::to_string(n));
    std::string tail = (n % LINE == 0) ? "> " : "\r\n> ";  // a cut line is ended
    EXPECT_EQ(out.size(), n + tail.size()) << n;
    // substr() throws when its start lies past the end, so a short reply is left at the size
    // failure.
    if (out.size() < n) continue;
    EXPECT_EQ(out.substr(n), tail) << n;
    if (n >= LINE) {
      EXPECT_EQ(out.substr(0, LINE), "000001 THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\r\n");
    }
  }
}

TEST_F(Utilities, XoffHoldsTheOutputAndXonReleasesIt) {
  start();
  wire->push("flood 3000\r");
  Bytes partial = wire->drain(100);
  EXPECT_EQ(partial.size(), 100u);
  // XOFF comes while the flood runs: nothing more until XON.
  EXPECT_EQ(wire->send(Bytes{0x13}), Bytes{});
  EXPECT_TRUE(board->held());
  EXPECT_EQ(wire->send(Bytes{0x13, 'x'}), Bytes{});  // input is not read during a flood
  Bytes rest = wire->send(Bytes{0x11});
  EXPECT_FALSE(board->held());
  std::string all = as_text(partial) + as_text(rest);
  EXPECT_EQ(all.substr(0, 18), "flood 3000\r\n000001");
  EXPECT_EQ(all.size(), 12 + 3000 + 2 + 2u);  // the echo, the flood, its line end, the prompt
  // The flood's own text is in capitals, so a small x could come only from the byte sent during
  // it: that byte is dropped, not kept for the prompt.
  EXPECT_EQ(all.find('x'), std::string::npos);
}

TEST_F(Utilities, IgnoringXoffGoesOnSending) {
  BoardConfig c;
  c.ignore_xoff = true;
  start(c);
  wire->push("flood 1000\r");
  wire->drain(20);
  // 1000 bytes are 15 lines and 55 bytes, so the cut line gets its CR LF; less the 20 already
  // drained, 996 remain.
  EXPECT_EQ(wire->send(Bytes{0x13}).size(), 12 + 1000 + 2 + 2 - 20u);
  EXPECT_FALSE(board->held());
}

TEST_F(Utilities, CtrlCStopsAFlood) {
  start();
  wire->push("flood 100000\r");
  Bytes first = wire->drain(300);
  std::string stop = as_text(wire->send(Bytes{0x03}));
  EXPECT_LT(first.size() + stop.size(), 1000u);
  EXPECT_EQ(stop.substr(stop.size() - 19), "\r\nFLOOD STOPPED\r\n> ");
}

TEST_F(Utilities, MemShowsTargetMemory) {
  start();
  std::string out = command("mem 10000 20");
  EXPECT_EQ(out.substr(0, 25), "010000  54 41 52 56 49 4B");  // "TARVIK", the signature
  EXPECT_NE(out.find("\r\n010010 "), std::string::npos);
}

TEST_F(Utilities, ACorruptedGreetingComesGarbled) {
  BoardConfig c;
  c.corrupt_greeting = true;
  start(c);
  // Checked first because the lines below index into the greeting.
  ASSERT_EQ(greeting.size(), 2 + 30 + 2 + 2u);
  EXPECT_EQ(greeting.substr(0, 4), "\r\nTA");
  // 'R' is 0x52 and arrives as 0xD2. The casts are needed because a plain char may be signed.
  EXPECT_EQ(uint8_t(greeting[4]), uint8_t('R' | 0x80));
  EXPECT_EQ(greeting.substr(greeting.size() - 4), "\r\n> ");
}

}  // namespace
