// The modelled 8250 UART and 8259 as the program drives them: registers, the
// divisor and the line speed, the receive FIFO, the transmit queue and the
// receive interrupt.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/testkit/pc_test.h"

namespace {

// The tests work both ends of a serial line: they drive the ports as a program would, and through
// pctest they play the far end, move the clock and look into the FIFO. Each one starts from
// pctest::reset() and then programs the registers it needs. The interrupt tests add a handler that
// moves bytes from the FIFO into a shared string, with file-level switches for how many it takes
// and whether it ends the interrupt. Times are counted in characters of ten bits, about 1,041,667
// ns each at divisor 12.
constexpr uint16_t COM1 = 0x3F8, COM2 = 0x2F8;
constexpr uint16_t RBR = 0, IER = 1, IIR = 2, LCR = 3, MCR = 4, LSR = 5;

// Bit 7 of LCR turns offsets 0 and 1 into the two halves of the divisor, so it is set before them
// and cleared after; left set, a later write to offset 0 would change the divisor instead of
// sending. The speed is 115200 / divisor: 384 goes out as 0x80 and 0x01 and gives 300.
void program_divisor(uint16_t base, uint16_t divisor) {
  port_out(base + LCR, 0x83);
  port_out(base + 0, uint8_t(divisor & 0xFF));
  port_out(base + 1, uint8_t(divisor >> 8));
  port_out(base + LCR, 0x03);
}

}  // namespace

TEST(Uart, DivisorBecomesTheLineSpeedWhenTheLatchCloses) {
  pctest::reset();
  struct Case {
    uint16_t divisor;
    uint32_t speed;
  };
  for (Case c : {Case{384, 300}, Case{12, 9600}, Case{2, 57600}, Case{1, 115200}}) {
    program_divisor(COM1, c.divisor);
    EXPECT_EQ(pctest::peer(1).speed(), c.speed) << c.divisor;
  }
  // A zero divisor is ignored; the latch reads back what was written.
  program_divisor(COM1, 0);
  EXPECT_EQ(pctest::peer(1).speed(), 115200u);
  // Only the low half is written; the high half still holds 0 from the calls before, so closing
  // the latch gives 0x000C, which is 12.
  port_out(COM1 + LCR, 0x83);
  port_out(COM1 + 0, 0x0C);
  EXPECT_EQ(port_in(COM1 + 0), 0x0C);
  EXPECT_EQ(port_in(COM1 + 1), 0x00);
  EXPECT_EQ(pctest::peer(1).speed(), 115200u);  // not until DLAB is cleared
  port_out(COM1 + LCR, 0x03);
  EXPECT_EQ(pctest::peer(1).speed(), 9600u);
}

TEST(Uart, ModemControlLinesReachThePeer) {
  pctest::reset();
  port_out(COM2 + MCR, 0x0B);
  EXPECT_TRUE(pctest::peer(2).dtr());
  EXPECT_TRUE(pctest::peer(2).rts());
  port_out(COM2 + MCR, 0x01);
  EXPECT_TRUE(pctest::peer(2).dtr());
  EXPECT_FALSE(pctest::peer(2).rts());
}

TEST(Uart, ByteTakesOneCharacterTimeAtNineThousandSixHundred) {
  pctest::reset();
  program_divisor(COM1, 12);
  pctest::peer(1).send("A");
  EXPECT_EQ(pctest::uart_pending(COM1), 0u);
  // This stops 667 ns short of a full character; the next 1,000 ns carry the clock past its end.
  pctest::advance_ns(1'041'000);
  EXPECT_EQ(pctest::uart_pending(COM1), 0u);
  pctest::advance_ns(1'000);
  EXPECT_EQ(pctest::uart_pending(COM1), 1u);
  EXPECT_EQ(port_in(COM1 + LSR) & 0x01, 0x01);
  EXPECT_EQ(port_in(COM1 + RBR), 'A');
  EXPECT_EQ(port_in(COM1 + LSR) & 0x01, 0x00);
  EXPECT_EQ(port_in(COM1 + RBR), 'A');  // nothing new: the last byte again
}

TEST(Uart, TransmitterTakesTwoBytesThenWaitsForTheWire) {
  pctest::reset();
  program_divisor(COM1, 12);
  EXPECT_EQ(port_in(COM1 + LSR) & 0x60, 0x60);
  port_out(COM1, 'x');
  EXPECT_EQ(port_in(COM1 + LSR) & 0x60, 0x20);  // into the shift register at once
  port_out(COM1, 'y');
  EXPECT_EQ(port_in(COM1 + LSR) & 0x60, 0x00);  // holding register full
  port_out(COM1, 'z');                          // queued, not lost
  pctest::advance_ns(1'041'667);
  EXPECT_EQ(pctest::peer(1).received(), pctest::Bytes({'x'}));
  // With x gone, y is on the wire and z waits behind it, so the poll has to outlast y before bit 5
  // comes back.
  auto r = pctest::run([] {
    while (!(port_in(COM1 + LSR) & 0x20)) {
    }
  });
  EXPECT_FALSE(r.stopped);
  pctest::advance_ns(3 * 1'041'667);
  EXPECT_EQ(pctest::peer(1).received(), pctest::Bytes({'x', 'y', 'z'}));
  EXPECT_EQ(port_in(COM1 + LSR) & 0x60, 0x60);  // the last byte is out
}

TEST(Uart, SilentPortTakesEverythingAndGivesNothing) {
  pctest::reset();
  EXPECT_EQ(bios_com_base(2), 0);
  uint16_t com3 = 0x3E8;
  EXPECT_EQ(port_in(com3 + LSR), 0x60);
  port_out(com3, 'x');
  EXPECT_EQ(port_in(com3 + LSR), 0x60);
  EXPECT_EQ(port_in(com3 + IIR), 0x01);
}

TEST(Uart, PortWritesAreRecordedInOrder) {
  pctest::reset();
  program_divisor(COM1, 12);
  const auto& w = pctest::port_writes();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].port, COM1 + LCR);
  EXPECT_EQ(w[0].value, 0x83);
  EXPECT_EQ(w[1].value, 0x0C);
  EXPECT_EQ(w[3].value, 0x03);
  pctest::clear_port_writes();
  EXPECT_TRUE(pctest::port_writes().empty());
}

// ---- The receive interrupt -------------------------------------------------------

namespace {

std::string collected;
int handler_calls = 0;
int collect_limit = 1 << 30;
bool send_eoi = true;

// Turning interrupts on at once lets a higher IRQ in, while IRQ4 itself stays in service until the
// end of interrupt goes out as the last step. Bytes above collect_limit stay in the FIFO for a
// later call.
void rx_handler() {
  ++handler_calls;
  enable_interrupts();
  if (port_in(COM1 + IIR) & 0x04) {
    int taken = 0;
    while ((port_in(COM1 + LSR) & 0x01) && taken < collect_limit) {
      collected += char(port_in(COM1 + RBR));
      ++taken;
    }
  }
  if (send_eoi) port_out(0x20, 0x20);
}

void install_com1() {
  // IRQ4 arrives at vector 8 + 4 = 0x0C. The vector is set before mask bit 4 is cleared, and IER
  // comes last, so no interrupt can find the old handler. MCR bit 3 (OUT2) connects the UART to
  // the 8259.
  set_vector(0x0C, rx_handler);
  port_out(0x21, uint8_t(port_in(0x21) & 0xEF));
  program_divisor(COM1, 12);
  port_out(COM1 + MCR, 0x0B);
  port_out(COM1 + IER, 0x01);
}

// Spins on the program's own state with a platform call a turn, as the
// program's main line does.
void spin_until_collected(size_t n) {
  while (collected.size() < n) {
    disable_interrupts();
    enable_interrupts();
  }
}

}  // namespace

TEST(Interrupts, ReceivedBytesAreDeliveredThroughTheVector) {
  pctest::reset();
  install_com1();
  pctest::peer(1).send("hello");
  auto r = pctest::run([] { spin_until_collected(5); }, nullptr, 10);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(collected, "hello");
  EXPECT_EQ(port_in(COM1 + IIR), 0x01);
}

TEST(Interrupts, NothingIsDeliveredWhileMaskedDisabledOrWithoutOut2) {
  struct Case {
    const char* what;
    uint8_t mask;
    bool interrupts_on;
    uint8_t mcr;
    uint8_t ier;
  };
  // Each case breaks one link and leaves the other three working; 0x03 is 0x0B without OUT2.
  for (Case c : {Case{"masked", 0xFF, true, 0x0B, 1}, Case{"cli", 0xEF, false, 0x0B, 1},
                 Case{"no OUT2", 0xEF, true, 0x03, 1}, Case{"IER off", 0xEF, true, 0x0B, 0}}) {
    pctest::reset();
    collected.clear();
    handler_calls = 0;
    set_vector(0x0C, rx_handler);
    program_divisor(COM1, 12);
    port_out(0x21, c.mask);
    port_out(COM1 + MCR, c.mcr);
    port_out(COM1 + IER, c.ier);
    if (!c.interrupts_on) disable_interrupts();
    pctest::peer(1).send("x");
    pctest::run([] {
      for (;;) port_in(COM1 + LSR);
    }, nullptr, 3);
    EXPECT_EQ(handler_calls, 0) << c.what;
    // The byte did arrive and is still waiting, so the silence is not for want of data.
    EXPECT_EQ(pctest::uart_pending(COM1), 1u) << c.what;
  }
}

TEST(Interrupts, WithoutEndOfInterruptTheIrqStaysInService) {
  pctest::reset();
  install_com1();
  send_eoi = false;
  // Taking one byte leaves 'b' pending, so a second call would be due if the IRQ were not still in
  // service.
  collect_limit = 1;
  pctest::peer(1).send("ab");
  pctest::run([] {
    for (;;) {
      disable_interrupts();
      enable_interrupts();
    }
  }, nullptr, 5);
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(collected, "a");
  port_out(0x20, 0x20);
  pctest::run([] { spin_until_collected(2); }, nullptr, 5);
  EXPECT_EQ(collected, "ab");
}

TEST(Interrupts, HandlerThatLeavesBytesIsCalledAgainWithoutRecursion) {
  pctest::reset();
  install_com1();
  collect_limit = 1;
  pctest::advance_ns(0);
  pctest::peer(1).send("abc");
  // All three bytes are in the FIFO before the program looks.
  pctest::advance_ns(4 * 1'041'667);
  ASSERT_EQ(pctest::uart_pending(COM1), 3u);
  pctest::run([] { spin_until_collected(3); }, nullptr, 5);
  EXPECT_EQ(collected, "abc");
  // One byte a call makes three calls: data left in the FIFO brings the interrupt back after each
  // end of interrupt.
  EXPECT_EQ(handler_calls, 3);
}

TEST(Interrupts, HigherPriorityIrqInServiceHoldsTheLowerOne) {
  pctest::reset();
  install_com1();
  // COM2's IRQ3 ranks above COM1's IRQ4: with IRQ3 in service (no EOI yet)
  // COM1's data waits.
  set_vector(0x0B, [] {
    // With interrupts on again, only the 8259's priority can hold IRQ4 back, not the processor's
    // flag.
    enable_interrupts();
    while (port_in(COM2 + LSR) & 0x01) port_in(COM2 + RBR);
  });
  port_out(0x21, uint8_t(port_in(0x21) & 0xF7));
  port_out(COM2 + MCR, 0x0B);
  port_out(COM2 + IER, 0x01);
  pctest::peer(2).send("z");
  pctest::run([] {
    for (;;) port_in(COM1 + LSR);
  }, nullptr, 2);
  pctest::peer(1).send("q");
  pctest::run([] {
    for (;;) port_in(COM1 + LSR);
  }, nullptr, 2);
  EXPECT_EQ(collected, "");
  // A plain end of interrupt clears the highest IRQ in service, here IRQ3, and COM1's waiting byte
  // can then come through.
  port_out(0x20, 0x20);  // IRQ3 done
  pctest::run([] { spin_until_collected(1); }, nullptr, 2);
  EXPECT_EQ(collected, "q");
}
