// The modelled PC as tests drive it: a virtual clock that moves on while the
// program waits, an in-process serial link timed at the line speed, scripted
// keys and an inspectable screen. Everything is deterministic.
//
//   pctest::reset();                       // a fresh PC: 80x25 mode 3, tick 0
//   pctest::peer(1).send({0x06});          // the far end of COM1 answers
//   auto r = pctest::run([] { boot_target(); });
//   EXPECT_EQ(pctest::peer(1).received(), bytes(...));
//
// The program's static state is not reset here; each test binary runs every
// test in a process of its own (gtest_discover_tests), and fuzzers call the
// subsystems' *_load_defaults functions.
#ifndef TARVIK_PLATFORM_TESTKIT_PC_TEST_H
#define TARVIK_PLATFORM_TESTKIT_PC_TEST_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/model/backends.h"

namespace pctest {

using Bytes = std::vector<uint8_t>;

// Thrown by dos_exit: the program ended with this status.
struct ProcessExit {
  int status;
};
// Thrown when a run is stopped: its stop condition came true, its time limit
// passed, or the program waits for something that can never come (a key
// with no scripted key left and no time limit set).
struct RunStopped {
  enum Why { condition, time_limit, starved } why;
};

struct Config {
  uint16_t com_base[4] = {0x3F8, 0x2F8, 0, 0};  // the BIOS COM table
  uint8_t video_mode = 3;
  int rows = 25;
  int columns = 80;
  uint32_t start_tick = 0;  // the BIOS tick count at the start
  // Bytes the host side of each link keeps for the wire beyond the UART's
  // holding register, as an adapter's driver does (0: none). The far end
  // still takes them one character time after another.
  size_t driver_buffer = 0;
  // Platform calls between two full turns of the machine (0: the program's
  // own cadence, 256). On virtual time a poll moves no clock, so a fuzzer
  // may let the machine see a program that waits sooner; what the program
  // does stays the same.
  uint32_t full_turn_calls = 0;
};

// A fresh machine; the previous one is gone.
void reset(const Config& config = Config());

// ---- Running the program ----------------------------------------------------

struct RunResult {
  bool exited = false;   // the program called dos_exit
  int status = 0;
  bool stopped = false;  // a RunStopped ended the run
  RunStopped::Why why = RunStopped::condition;
};
// Runs body (which may never return) until it returns, the program exits,
// stop() becomes true (checked at every platform call) or limit_ticks of
// virtual time have passed (0: no limit; a run that only ever waits for
// ticks is still stopped after four hours of virtual time). A run stopped
// between the program's CLI and STI leaves interrupts as they were before.
RunResult run(const std::function<void()>& body,
              const std::function<bool()>& stop = nullptr,
              uint32_t limit_ticks = 0);

// ---- Time -------------------------------------------------------------------

uint32_t ticks();               // the BIOS tick count now
uint64_t now_ns();              // virtual time
// Moves virtual time on: the lines and peers play what happens on the way
// and the UARTs take what has arrived; interrupts come at the program's next
// platform call.
void advance_ns(uint64_t ns);
void advance_ticks(uint32_t n);

// ---- Serial: the far end of COMn's link ---------------------------------------

struct Peer {
  // Bytes the peer puts on the wire; each reaches the UART one character time
  // (10 bits at the programmed speed) after the previous one.
  void send(const Bytes& bytes);
  void send(const std::string& text);
  // Everything the program has sent so far, and clearing that record.
  const Bytes& received() const;
  void clear_received();
  // Called for each byte as it arrives at the peer (after its character time).
  std::function<void(uint8_t)> on_byte;
  // Line state as the program set it.
  uint32_t speed() const;
  bool dtr() const;
  bool rts() const;
  int index;
};
Peer& peer(int com);  // com 1 to 4

// Attaches another far end (the simulated board of board/, say) to COMn in
// place of the plain peer. The object stays owned by the caller.
void attach_peer(int com, pc::LinkPeer* far_end);

// Every port write the program made, in order.
struct PortWrite {
  uint16_t port;
  uint8_t value;
};
const std::vector<PortWrite>& port_writes();
void clear_port_writes();
// Bytes waiting in the UART of the port at base (received, not yet read).
size_t uart_pending(uint16_t base);

// ---- Keyboard ------------------------------------------------------------------

// Queues a keystroke (scan code high, character low) with the shift flags that
// hold while it is read; after_ticks delays it from now.
// Scripted keys enter the BIOS buffer in order, each once it is due and
// only while the buffer has room, so a long type() is never dropped.
void key(uint16_t keystroke, uint8_t shift_flags = 0, uint32_t after_ticks = 0);
// Ordinary keys with their PC scan codes (US layout); CR and LF are Enter,
// and control characters are Ctrl-letters with the Ctrl flag.
void type(const std::string& text);
void set_shift_flags(uint8_t flags);
size_t keys_waiting();
// A host break (SIGINT): delivered through vector 0x23 at the next call.
void raise_break();

// ---- Screen --------------------------------------------------------------------

uint8_t cell_char(int row, int column);
uint8_t cell_attr(int row, int column);
std::string row_text(int row);  // the row's characters, trailing blanks cut
int cursor_row();
int cursor_column();
uint8_t cursor_start();
uint8_t cursor_end();
uint8_t video_mode();
void set_video_mode_behind_program(uint8_t mode);  // someone else changed it
int bells();
int presents();  // showings of the screen on the display
std::string stdout_text();  // what went to the DOS standard output stream

// ---- Environment and interrupts -------------------------------------------

// The disk holds only so many more bytes of the files the program writes
// (a negative count: no limit, as after reset).
void disk_space(long long bytes);
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);
void* vector(uint8_t number);  // the handler now in the vector table
uint8_t pic_mask();

}  // namespace pctest

#endif
