// Hooking the receive interrupt in and out: the vector, the interrupt
// controller's mask and the UART's registers.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "serial_fixture.h"

namespace {

// Does nothing; its address marks the vector, so that the test can see it replaced by
// serial_install and put back by serial_remove.
void previous_handler() {}

// True once the latest port write is the end-of-interrupt command to the interrupt controller.
// Used as a stop condition, it lets the handler finish, so the write list is complete when it is
// compared. The check for empty is needed because the list has just been cleared when waiting
// begins.
bool last_write_is_end_of_interrupt() {
  const std::vector<pctest::PortWrite>& w = pctest::port_writes();
  return !w.empty() && w.back().port == 0x20 && w.back().value == 0x20;
}


// COM1 uses IRQ 4 and COM2 IRQ 3. The vector is 8 + IRQ and the mask bit 1 << IRQ, which gives
// 0x0C with 0x10 and 0x0B with 0x08.
struct WiringCase {
  uint8_t com;
  uint16_t base;
  uint8_t vector;
  uint8_t mask_bit;
};

TEST(ReceiveInstall, HooksTheLinesVectorAndMaskAndGivesThemBack) {
  for (const WiringCase& c : {WiringCase{1, 0x3F8, 0x0C, 0x10}, WiringCase{2, 0x2F8, 0x0B, 0x08}}) {
    SCOPED_TRACE(int(c.com));
    pctest::reset();
    line_load_defaults();
    receive_load_defaults();
    com_port = c.com;
    com_given = 1;
    ASSERT_EQ(select_port(), LINE_OK);
    ASSERT_EQ(serial_open(9600), LINE_OK);
    set_vector(c.vector, previous_handler);
    // 0xB8 has bits 3 and 4 set, so both lines start masked. Installing must clear one bit and
    // leave the rest: 0xA8 for COM1, 0xB0 for COM2.
    port_out(0x21, 0xB8);  // some other IRQs open, this one masked
    // A byte already waits: its interrupt must not come before the last
    // register write.
    pctest::peer(c.com).send("h");
    let_line_run([&c] { return pctest::uart_pending(c.base) == 1; });
    pctest::clear_port_writes();

    serial_install();
    EXPECT_EQ(pctest::vector(c.vector), reinterpret_cast<void*>(&rx_isr));
    EXPECT_EQ(pctest::pic_mask(), uint8_t(0xB8 & ~c.mask_bit));
    let_line_run(last_write_is_end_of_interrupt);
    EXPECT_EQ(held(), 1);
    uint16_t b = c.base;
    // Line control 0x03 comes before the write to base + 1, since with the divisor latch selected
    // that port would be the divisor's high byte instead of the interrupt enable register. Modem
    // control 0x0B is DTR, RTS and OUT2, the last of which lets the UART's interrupt through to
    // the controller.
    EXPECT_EQ(writes(), (Writes{{0x21, uint8_t(0xB8 & ~c.mask_bit)},
                                {uint16_t(b + 3), 0x03},
                                {uint16_t(b + 4), 0x0B},
                                {uint16_t(b + 1), 0x01},
                                {uint16_t(b + 3), 0x03},
                                {0x20, 0x20}}));
    EXPECT_TRUE(pctest::peer(c.com).dtr());
    EXPECT_TRUE(pctest::peer(c.com).rts());
    EXPECT_EQ(serial_get(), 'h');

    pctest::clear_port_writes();
    serial_remove();
    // Modem control goes to 0x03, dropping OUT2 but neither DTR nor RTS. The UART is silenced
    // first and the old mask comes back last.
    EXPECT_EQ(writes(), (Writes{{uint16_t(b + 3), 0x03},
                                {uint16_t(b + 4), 0x03},
                                {uint16_t(b + 1), 0x00},
                                {uint16_t(b + 3), 0x03},
                                {0x21, 0xB8}}));
    EXPECT_EQ(pctest::vector(c.vector), reinterpret_cast<void*>(&previous_handler));
    EXPECT_EQ(pctest::pic_mask(), 0xB8);
    EXPECT_TRUE(pctest::peer(c.com).dtr()) << "DTR stays on";
    EXPECT_TRUE(pctest::peer(c.com).rts()) << "RTS stays on";
  }
}

TEST_F(SerialTest, AfterRemoveBytesStayInTheUart) {
  serial_remove();
  target().send("x");
  let_line_run([] { return pctest::uart_pending(0x3F8) == 1; });
  // The extra ticks give an interrupt time to come, so a handler still hooked in would be seen
  // taking the byte.
  idle_for(5);
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(pctest::uart_pending(0x3F8), 1u);
}

TEST_F(SerialTest, EveryInterruptEndsWithEndOfInterrupt) {
  pctest::clear_port_writes();
  target().send("a");
  let_line_run(last_write_is_end_of_interrupt);
  EXPECT_EQ(held(), 1);

  // An interrupt that finds nothing received still ends with the command.
  pctest::clear_port_writes();
  // Calls the handler directly with no byte waiting. The one byte held is the a from before, and
  // the single write shows that no UART register is changed on this path.
  pctest::run([] { rx_isr(); });
  EXPECT_EQ(writes(), (Writes{{0x20, 0x20}}));
  EXPECT_EQ(held(), 1);
}

}  // namespace
