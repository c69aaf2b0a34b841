// Choosing the UART, programming the baud rate and the raw byte operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial_fixture.h"

namespace {

// Runs the line code on a modelled PC and compares return codes, port writes and the bytes a peer
// sees at the far end. The usual order is to reset the PC, load the defaults, set any options,
// call select_port and then serial_open. select_port turns com_port and com_given into uart_base
// and makes the rates available to serial_open. line_load_defaults undoes both, so it has to come
// before them.
struct DivisorCase {
  uint32_t rate;
  uint8_t low;
  uint8_t high;
};

TEST(LineOpen, EveryRateWritesItsDivisorBetweenTheLatchSwitches) {
  const DivisorCase cases[] = {
      {300, 0x80, 0x01}, {600, 0xC0, 0x00},   {1200, 0x60, 0x00},
      {2400, 0x30, 0x00}, {4800, 0x18, 0x00}, {9600, 0x0C, 0x00},
      {19200, 0x06, 0x00}, {38400, 0x03, 0x00}, {57600, 0x02, 0x00},
      {115200, 0x01, 0x00},
  };
  for (const DivisorCase& c : cases) {
    SCOPED_TRACE(c.rate);
    pctest::reset();
    line_load_defaults();
    ASSERT_EQ(select_port(), LINE_OK);
    pctest::clear_port_writes();
    EXPECT_EQ(serial_open(c.rate), LINE_OK);
    // 0x83 sets the divisor latch bit in the line control register, which turns 0x3F8 and 0x3F9
    // into the low and high divisor bytes. The closing 0x03 clears that bit, so 0x3F8 carries data
    // again, with 8 data bits, no parity and one stop bit.
    Writes expected = {
        {0x3FB, 0x83}, {0x3FB, 0x83}, {0x3F8, c.low}, {0x3F9, c.high}, {0x3FB, 0x03}};
    EXPECT_EQ(writes(), expected);
    // For 300 baud the divisor is 0x01 * 256 + 0x80 = 384, and 115200 / 384 = 300.
    EXPECT_EQ(pctest::peer(1).speed(), 115200u / (c.high * 256u + c.low));
  }
}

TEST(LineOpen, TheTableListsTheTenRatesInOrderWith9600AsDefault) {
  std::vector<uint32_t> rates;
  for (const BaudEntry* e = baud_table(); e->rate != 0; e++) rates.push_back(e->rate);
  EXPECT_EQ(rates,
            (std::vector<uint32_t>{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}));
  EXPECT_EQ(default_baud_rate(), 9600);
}

TEST(LineOpen, AnUnknownRateIsRefusedAfterTheLatchIsOpened) {
  // 0 is also the rate that ends the table, so a search must not take the end mark for a match;
  // 9601 and 115201 lie one above listed rates.
  for (uint32_t rate : {110u, 0u, 9601u, 65535u, 115201u, 230400u}) {
    SCOPED_TRACE(rate);
    pctest::reset();
    line_load_defaults();
    ASSERT_EQ(select_port(), LINE_OK);
    pctest::clear_port_writes();
    EXPECT_EQ(serial_open(rate), LINE_BAD_BAUD);
    EXPECT_EQ(writes(), (Writes{{0x3FB, 0x83}}));
  }
}

TEST(LineOpen, WithoutSelectPortTheBaudListIsEmpty) {
  pctest::reset();
  line_load_defaults();
  EXPECT_EQ(serial_open(9600), LINE_NO_BAUDS);
}

TEST(LineOpen, BytesWaitingInTheReceiverAreDiscarded) {
  pctest::reset();
  line_load_defaults();
  ASSERT_EQ(select_port(), LINE_OK);
  ASSERT_EQ(serial_open(9600), LINE_OK);
  pctest::peer(1).send("stale");
  // No receive interrupt is installed here, so the five bytes stay in the UART for the second open
  // to discard.
  let_line_run([] { return pctest::uart_pending(0x3F8) == 5; });
  EXPECT_EQ(serial_open(9600), LINE_OK);
  EXPECT_EQ(pctest::uart_pending(0x3F8), 0u);
  EXPECT_EQ(uart_data_ready(), 0);
}

struct PortCase {
  const char* name;
  uint16_t com1_in_table;
  uint16_t com2_in_table;
  uint16_t com3_in_table;
  uint8_t com_port;
  // With 0 the BIOS table is not consulted and COM1 at 0x3F8 is used; with 1 the table's entry
  // decides, and an entry of 0 refuses the port.
  uint8_t com_given;
  uint8_t code;
  // Checked after a refusal too: COM3 leaves its 0x3E8 in uart_base although the result is
  // LINE_BAD_PORT.
  uint16_t base;
  const char* report;
};

TEST(SelectPort, ChoosesTheUartFromTheOptionAndTheBiosTable) {
  const PortCase cases[] = {
      {"no option ignores the table", 0x2E8, 0x2F8, 0, 1, 0, LINE_OK, 0x3F8, "USING COM1:"},
      {"no option, COM1 missing", 0, 0x2F8, 0, 1, 0, LINE_OK, 0x3F8, "USING COM1:"},
      {"1 with COM1 listed", 0x3F8, 0x2F8, 0, 1, 1, LINE_OK, 0x3F8, "USING COM1:"},
      {"1 takes the table's address", 0x2E8, 0x2F8, 0, 1, 1, LINE_OK, 0x2E8, "USING COM1:"},
      {"1 with COM1 missing", 0, 0x2F8, 0, 1, 1, LINE_BAD_PORT, 0, "USING COM1:"},
      {"2", 0x3F8, 0x2F8, 0, 2, 1, LINE_OK, 0x2F8, "USING COM2:"},
      {"2 with COM2 missing", 0x3F8, 0, 0, 2, 1, LINE_BAD_PORT, 0, "USING COM2:"},
      {"3 installed has no interrupt", 0x3F8, 0x2F8, 0x3E8, 3, 1, LINE_BAD_PORT, 0x3E8, "USING COM3:"},
      {"4 not installed", 0x3F8, 0x2F8, 0x3E8, 4, 1, LINE_BAD_PORT, 0, "USING COM4:"},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.name);
    pctest::Config config;
    config.com_base[0] = c.com1_in_table;
    config.com_base[1] = c.com2_in_table;
    config.com_base[2] = c.com3_in_table;
    config.com_base[3] = 0;
    pctest::reset(config);
    // Has to precede the two assignments below, since it sets com_port and com_given itself.
    line_load_defaults();
    com_port = c.com_port;
    com_given = c.com_given;
    EXPECT_EQ(select_port(), c.code);
    EXPECT_EQ(uart_base, c.base);
    EXPECT_STREQ(line_report_text(), c.report);
    if (c.code != LINE_OK) {
      EXPECT_EQ(serial_open(9600), LINE_NO_BAUDS) << "a refused line has no rates";
    }
  }
}

TEST(RawUart, SerialPutSendsTheByteAndAReadGivesTheLastOneReceived) {
  pctest::reset();
  line_load_defaults();
  receive_load_defaults();
  ASSERT_EQ(select_port(), LINE_OK);
  ASSERT_EQ(serial_open(9600), LINE_OK);
  EXPECT_EQ(uart_tx_empty(), 0xFF);
  for (uint8_t b : {uint8_t(0x00), uint8_t('A'), uint8_t(0xFF)}) serial_put(b);
  let_line_run([] { return pctest::peer(1).received().size() == 3; });
  EXPECT_EQ(pctest::peer(1).received(), (pctest::Bytes{0x00, 'A', 0xFF}));

  pctest::peer(1).send("Z");
  let_line_run([] { return pctest::uart_pending(0x3F8) == 1; });
  EXPECT_EQ(uart_data_ready(), 0xFF);
  EXPECT_EQ(uart_read(), 'Z');
  EXPECT_EQ(uart_data_ready(), 0);
  // With nothing waiting, a read repeats the last byte, so only uart_data_ready tells a new 'Z'
  // from an old one.
  EXPECT_EQ(uart_read(), 'Z');
}

TEST(LineSettings, LoadDefaultsRestoresTheLoadTimeValues) {
  pctest::reset();
  com_port = 2;
  com_given = 1;
  baud_rate = 300;
  baud_given = 1;
  // Selecting COM2 gives uart_base, the report and the rate list something for the defaults to
  // undo.
  ASSERT_EQ(select_port(), LINE_OK);
  line_load_defaults();
  EXPECT_EQ(com_port, 1);
  EXPECT_EQ(com_given, 0);
  EXPECT_EQ(uart_base, 0x3F8);
  EXPECT_EQ(baud_rate, 9600);
  EXPECT_EQ(baud_given, 0);
  EXPECT_STREQ(line_report_text(), "USING COM1:");
  EXPECT_EQ(serial_open(9600), LINE_NO_BAUDS);
}

}  // namespace
