// The BIOS keyboard buffer and services, the scripted keys of the test kit,
// and DOS's console line input.
#include <gtest/gtest.h>

#include <string>

#include "platform/model/machine.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"

// Keys enter through the test kit's script or through a host key backend, and leave through the
// BIOS calls or DOS line input. A keystroke is one word with the scan code in the high byte and
// the character in the low byte. A read that may have to wait runs inside pctest::run, which moves
// virtual time on to the next key or reports why the wait could not end. Reads outside it take
// keys that are already due.
TEST(Keyboard, TypedTextBecomesPcKeystrokes) {
  pctest::reset();
  pctest::type("aZ1 \r\b\x1b\x03");
  // For example, a is key 0x1E with character 0x61. The last entry is Ctrl-C: the scan code of the
  // C key, 0x2E, with character 3.
  const uint16_t expected[] = {0x1E61, 0x2C5A, 0x0231, 0x3920, 0x1C0D, 0x0E08, 0x011B, 0x2E03};
  for (uint16_t want : expected) {
    uint16_t got = 0;
    pctest::run([&] { got = bios_key_read(); });
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(pctest::keys_waiting(), 0u);
}

TEST(Keyboard, StatusLeavesTheKeyAndCtrlBreakReadsAsFfff) {
  pctest::reset();
  uint16_t seen = 1;
  EXPECT_EQ(bios_key_status(&seen), 0);
  // Ctrl-Break puts a zero word in the buffer. Both calls hand it out as 0xFFFF, so a caller can
  // tell it from no key.
  pctest::key(0x0000);
  EXPECT_EQ(bios_key_status(&seen), 1);
  EXPECT_EQ(seen, 0xFFFF);
  EXPECT_EQ(bios_key_status(&seen), 1);
  EXPECT_EQ(bios_key_read(), 0xFFFF);
  EXPECT_EQ(bios_key_status(&seen), 0);
}

TEST(Keyboard, ShiftFlagsFollowTheKeyJustRead) {
  pctest::reset();
  pctest::set_shift_flags(0x10);
  EXPECT_EQ(bios_key_shift_flags(), 0x10);
  // The first two keys have the same word and differ only in their flags, so the flags must travel
  // with each key and cannot be derived from its code.
  pctest::key(0x1E00, 0x04);
  pctest::key(0x1E00, 0x14);
  pctest::key(0x1E61, 0x00);
  bios_key_read();
  EXPECT_EQ(bios_key_shift_flags(), 0x04);
  bios_key_read();
  EXPECT_EQ(bios_key_shift_flags(), 0x14);
  bios_key_read();
  EXPECT_EQ(bios_key_shift_flags(), 0x00);
}

TEST(Keyboard, KeyReadWaitsForADelayedKeyInVirtualTime) {
  pctest::reset();
  pctest::key(0x1E61, 0, 5);
  uint16_t got = 0;
  auto r = pctest::run([&] { got = bios_key_read(); });
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(got, 0x1E61);
  EXPECT_EQ(pctest::ticks(), 5u);
}

TEST(Keyboard, WaitingForAKeyThatNeverComesStarves) {
  pctest::reset();
  auto r = pctest::run([] { bios_key_read(); });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.why, pctest::RunStopped::starved);
  // The time limit gives the same wait an end: the clock runs on to tick 7 and the reason changes
  // from starved to time_limit.
  r = pctest::run([] { bios_key_read(); }, nullptr, 7);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.why, pctest::RunStopped::time_limit);
  EXPECT_EQ(pctest::ticks(), 7u);
}

namespace {

// A keyboard that has everything typed at once, as a paste would.
struct Burst : pc::KeyBackend {
  // Twenty is more than the 15 keystrokes a BIOS keyboard buffer holds, so some must stay behind
  // at the first poll.
  int left = 20;
  bool poll(uint16_t* keystroke, uint8_t* shift_flags) override {
    if (left == 0) return false;
    --left;
    *keystroke = uint16_t(0x1E61);
    *shift_flags = 0;
    return true;
  }
};

}  // namespace

TEST(Keyboard, HostKeysWaitWhileTheBufferIsFull) {
  pctest::reset();
  Burst burst;
  pc::machine_set_keys(&burst);
  uint16_t seen = 0;
  EXPECT_EQ(bios_key_status(&seen), 1);
  EXPECT_EQ(pctest::bells(), 0);
  int read = 0;
  // Each read makes room, and a later status call fetches more from the host until it has none
  // left.
  while (bios_key_status(&seen)) {
    bios_key_read();
    ++read;
  }
  EXPECT_EQ(read, 20);  // none dropped: the rest waited on the host side
}

// Keys the host has ready while the BIOS buffer is full (typed during the
// boot, which reads none) must not end the idle wait: they can go nowhere,
// and the machine would spin until the program reads a key.
TEST(Keyboard, KeysWaitingOnTheHostSideDoNotWakeAFullMachine) {
  pctest::reset();
  struct ReadyKeys : Burst {
    int asked = 0;
    uint64_t next_event_ns() override {
      // A key settled now; given up after many asks so that a spinning
      // machine ends the test instead of hanging it.
      return left > 0 && ++asked < 1000 ? pctest::now_ns() : pc::NEVER;
    }
  } keys;
  keys.left = 30;
  pc::machine_set_keys(&keys);
  uint16_t seen = 0;
  EXPECT_EQ(bios_key_status(&seen), 1);  // the buffer fills
  auto r = pctest::run([] {
    for (;;) port_in(0x3F8 + 5);  // busy with the line, reading no key
  });
  EXPECT_EQ(r.why, pctest::RunStopped::starved);  // nothing else to wait for
  EXPECT_LT(keys.asked, 10);
  static int read = 0;
  pctest::run([] {
    for (int i = 0; i < 30; ++i) {
      bios_key_read();
      ++read;
    }
  });
  EXPECT_EQ(read, 30);  // and none was lost
}

TEST(Keyboard, ScriptedKeysWaitForRoomInsteadOfBeingDropped) {
  pctest::reset();
  pctest::type(std::string(30, 'x'));
  uint16_t seen = 0;
  bios_key_status(&seen);
  // A key that finds the buffer full would ring the bell, so silence shows that the script held
  // back the rest of the 30.
  EXPECT_EQ(pctest::bells(), 0);
  int read = 0;
  while (bios_key_status(&seen)) {
    bios_key_read();
    ++read;
  }
  EXPECT_EQ(read, 30);
}

// ---- Console line input ------------------------------------------------------

TEST(LineInput, EchoesAtTheCursorWithTheCellsAttributeAndEditsWithBackspace) {
  pctest::reset();
  // A line count of zero blanks the whole window, which here gives every cell the attribute 0x1E
  // that the echo should keep.
  video_scroll_up(0, 0x1E, 0, 0, 24, 79);
  video_set_cursor(0, 3, 10);
  // The backspace removes x, and c takes its cell. Three characters from column 10 leave the
  // cursor at 13; Enter ends the line and is neither counted nor stored.
  pctest::type("abx\bc\r");
  char line[16] = {};
  size_t n = 0;
  pctest::run([&] { n = dos_read_line(line, sizeof line); });
  EXPECT_EQ(n, 3u);
  EXPECT_STREQ(line, "abc");
  EXPECT_EQ(pctest::row_text(3), "          abc");
  EXPECT_EQ(pctest::cell_attr(3, 10), 0x1E);
  EXPECT_EQ(pctest::cursor_column(), 13);
}

TEST(LineInput, EscEmptiesTheLineAndExtendedKeysAreIgnored) {
  pctest::reset();
  // Esc also clears the echo: the row would otherwise still show the end of "junk" behind "ok".
  pctest::type("junk\x1b");
  pctest::key(0x3B00);  // F1
  pctest::type("ok\r");
  char line[16] = {};
  pctest::run([&] { dos_read_line(line, sizeof line); });
  EXPECT_STREQ(line, "ok");
  EXPECT_EQ(pctest::row_text(0), "ok");
}

TEST(LineInput, StopsTakingCharactersAtSizeMinusOneAndRings) {
  pctest::reset();
  // Four bytes hold abc and the terminator. The letters d, e and f each ring once, and Enter is
  // still taken with the line full.
  pctest::type("abcdef\r");
  char line[4] = {};
  size_t n = 0;
  pctest::run([&] { n = dos_read_line(line, sizeof line); });
  EXPECT_EQ(n, 3u);
  EXPECT_STREQ(line, "abc");
  EXPECT_EQ(pctest::bells(), 3);
}
