// Runs a simulated board on a pseudo-terminal at real time: its bytes go
// out one character time (10 bits at the speed the slave's termios holds)
// after another, or as fast as the pty takes them when unpaced. What the
// other side writes reaches the board at once, or, at the line rate, one
// byte per character time while the rest waits in the pty, as it waits in
// an adapter's driver in front of a real wire.
// When the program on the slave side closes it, the board resets (as a
// board that resets on DTR) and waits for the next open. A pty carries no
// modem lines; with a modem-lines FIFO they come from there instead (a test's
// RFC 2217 server passes on what its clients set), and then only a drop of
// DTR resets the board, not the end of an open.
#ifndef TARVIK_BOARD_PTY_BOARD_H
#define TARVIK_BOARD_PTY_BOARD_H

#include <csignal>
#include <cstdio>
#include <string>

#include "sim_board.h"

namespace board {

struct PtyOptions {
  bool pace = true;
  bool line_rate = false;  // take the other side's bytes at the line rate
  std::FILE* log = nullptr;  // every byte received, as it came
  // A FIFO (made if missing) of lines "dtr on", "dtr off", "rts on",
  // "rts off"; "" for none.
  std::string modem_lines;
};

class PtyBoard {
 public:
  PtyBoard(SimBoard& board, const PtyOptions& options) : board_(board), options_(options) {}
  ~PtyBoard();
  PtyBoard(const PtyBoard&) = delete;
  PtyBoard& operator=(const PtyBoard&) = delete;

  // Opens the pty master; the slave's path for the other side.
  bool open(std::string* slave_path, std::string* error);
  // Serves the line until *stop is set (by a signal handler). The signals
  // that set it are best blocked, and wait_mask (the mask to wait with,
  // which lets them in) given, so none is missed between looking and waiting.
  void run(const volatile std::sig_atomic_t* stop, const sigset_t* wait_mask = nullptr);

 private:
  void read_input(uint64_t now);
  void read_at_line_rate(uint64_t now);
  // Reads what the pty holds; false when it holds nothing now (or the
  // other side has closed it).
  bool take_from_pty(char* buffer, size_t max, size_t* got);
  void deliver(const char* bytes, size_t count, uint64_t at);
  void send_output(uint64_t now);
  void check_speed();
  void connect(bool connected);
  void read_modem_lines();
  bool dtr() const { return modem_fd_ >= 0 ? modem_dtr_ : connected_; }
  void wait(uint64_t now);
  uint64_t character_ns() const;

  SimBoard& board_;
  PtyOptions options_;
  int master_ = -1;
  const sigset_t* wait_mask_ = nullptr;
  bool connected_ = false;
  bool hung_up_ = false;      // the slave was closed and is not open again
  bool output_due_ = false;   // pacing holds output that may be waiting
  uint32_t speed_ = 9600;
  int pending_output_ = -1;       // a byte the pty could not take yet
  uint64_t next_output_ns_ = 0;   // when the next byte may go out
  // The board's receiver at the line rate: the byte on its wire and when
  // its character time ends; idle when the pty was found empty.
  int incoming_ = -1;
  uint64_t incoming_end_ns_ = 0;
  bool receiver_idle_ = true;
  int modem_fd_ = -1;
  bool modem_dtr_ = true, modem_rts_ = true;
  std::string modem_text_;  // a line not yet ended
};

}  // namespace board

#endif
