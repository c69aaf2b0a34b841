// The terminal loop: keys to the target, the display hold, received bytes,
// and the file send paced by the target's echo.
#include "terminal_fixture.h"

TEST_F(TerminalTest, FileIsPacedByEchoAndLineEndsAreNotSent) {
  start_send(dir.write("send.txt", "AB\r\nX"));
  loop_for(20);
  EXPECT_EQ(wire(), "A");  // B waits for A's echo
  target().send("A");
  loop([] { return wire_has(2); });
  EXPECT_EQ(wire(), "AB");
  target().send("B");
  loop([] { return wire_has(3); });
  EXPECT_EQ(wire(), "ABX");  // the newline is taken and not sent
  target().send("X");
  loop([] { return send_active == 0; });
  EXPECT_EQ(wire(), "ABX");
  EXPECT_EQ(pctest::row_text(0), "ABX");
}

TEST_F(TerminalTest, EchoTimeOutAbandonsTheSendWithAMessageThatIsCaptured) {
  capture_into(dir.path("cap.txt"));
  start_send(dir.write("send.txt", "AB"));
  uint32_t start = pctest::ticks();
  loop_for(60);
  EXPECT_EQ(send_active, 0);
  EXPECT_GT(pctest::ticks() - start, 30u);
  EXPECT_EQ(wire(), "A");
  capture_close();
  EXPECT_EQ(dir.read("cap.txt"), "\r\n++++ ERROR: NO RESPONSE FROM TARGET!\r\n");
}

TEST_F(TerminalTest, AKeyDuringASendSendsTheRestUnpacedThenActs) {
  start_send(dir.write("send.txt", "AB\nCD"));
  loop([] { return wire_has(1); });
  pctest::type("z");
  loop([] { return wire_has(6); });
  EXPECT_EQ(wire(), "AB\nCDz");
  EXPECT_EQ(send_active, 0);
}

// Ctrl-Break, and a typed Ctrl-C as well: raw mode turns no key into a
// break, so the typed one is the user's way to stop a long file.
class BreakDuringASend : public TerminalTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BreakDuringASend, EndsItWithLineFeedThenCtrlC) {
  start_send(dir.write("send.txt", "ABCDEF"));
  loop([] { return wire_has(1); });
  if (GetParam()) {
    pctest::key(0x2E03, 0x04);  // Ctrl-C typed
  } else {
    pctest::raise_break();
  }
  loop([] { return wire_has(3); });
  loop_for(60);
  EXPECT_EQ(wire(), std::string("A\n\x03"));
  EXPECT_EQ(send_active, 0);
  EXPECT_EQ(pctest::row_text(1), "");  // no NO RESPONSE message
}

INSTANTIATE_TEST_SUITE_P(Ways, BreakDuringASend, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "TypedCtrlC" : "CtrlBreak");
                         });

// Behind another key, which sends the rest unpaced, a Ctrl-C still stops
// the file at once; the key itself follows the Ctrl-C.
TEST_F(TerminalTest, TypedCtrlCBehindAKeyStopsAnUnpacedSend) {
  start_send(dir.write("send.txt", std::string(20000, 'z')));
  loop([] { return wire_has(1); });
  pctest::type("x\x03");
  loop([] { return wire().find('x') != std::string::npos; }, 100);
  EXPECT_EQ(send_active, 0);
  std::string sent = wire();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_LT(sent.size(), 100u);
  EXPECT_EQ(sent.substr(sent.size() - 3), std::string("\n\x03x"));
}

TEST_F(TerminalTest, CtrlSHoldsTheDisplayAndCtrlQReleasesIt) {
  pctest::key(keys::CTRL_S);
  loop_for(2);
  target().send("hello");
  loop_for(20);
  EXPECT_EQ(pctest::row_text(0), "");
  EXPECT_EQ(receive_held, 1);
  pctest::key(keys::CTRL_Q);
  loop([] { return pctest::row_text(0) == "hello"; }, 40);
  EXPECT_EQ(pctest::row_text(0), "hello");
  EXPECT_EQ(wire(), "");  // neither key reaches the target
}

TEST_F(TerminalTest, XonFromTheTargetIsNeverShownNorCapturedXoffIs) {
  capture_into(dir.path("cap.txt"));
  target().send(pctest::Bytes{'a', XON, 'b', XOFF, 'c'});
  loop_for(20);
  capture_close();
  EXPECT_EQ(dir.read("cap.txt"), std::string("ab\x13" "c"));
  EXPECT_EQ(pctest::cell_char(0, 2), XOFF);  // drawn as a character
}

// A long paste does not hold the screen: what the target sends meanwhile is
// shown between the pasted keys, not after the last of them.
TEST_F(TerminalTest, APasteInterleavesWithReceivedData) {
  pctest::type(std::string(300, 'p'));
  target().send("hello");
  static size_t sent_when_shown = 0;
  loop([] {
    if (sent_when_shown == 0 && pctest::row_text(0) == "hello") sent_when_shown = target().received().size() + 1;
    return wire_has(300);
  }, 400);
  EXPECT_GT(sent_when_shown, 0u);
  EXPECT_LT(sent_when_shown, 30u);  // shown after a few keys, far from all
  EXPECT_EQ(wire(), std::string(300, 'p'));  // and every key goes out
}

TEST_F(TerminalTest, TypedKeysGoToTheTargetExtendedKeysAsTheirLowByte) {
  pctest::type("hi");
  pctest::key(0x4D00);  // right arrow: 0x114
  loop([] { return wire_has(3); });
  EXPECT_EQ(wire(), std::string("hi\x14"));
}

TEST_F(TerminalTest, EmptyFileSendsNothing) {
  start_send(dir.write("empty.txt", ""));
  loop_for(40);
  EXPECT_EQ(send_active, 0);
  EXPECT_EQ(wire(), "");
  EXPECT_EQ(pctest::row_text(1), "");
}

TEST_F(TerminalTest, EchoTimeOutAcrossTheTickWrap) {
  pctest::reset(pctest::Config{{0x3F8, 0x2F8, 0, 0}, 3, 25, 80, 0xFFF0});
  start_line_as_startup_does();
  start_send(dir.write("send.txt", "AB"));
  loop_for(60);
  EXPECT_EQ(send_active, 0);
  EXPECT_NE(pctest::row_text(1).find("NO RESPONSE FROM TARGET"), std::string::npos);
}
