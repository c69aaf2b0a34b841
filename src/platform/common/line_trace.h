// TARVIK_TRACE=FILE: every byte that crosses a serial line, each way, with
// its time, for finding out why a board does not answer. The trace stands
// between the modelled UART and the line's backend and passes everything
// on; without the variable it is not there at all.
//
// One line per burst (bytes one way with no pause longer than two
// character times, at most 16 to a line):
//
//       12.406 COM1 -> 30                                               0
//       14.538 COM1 <- AA                                               .
//
// milliseconds since the program started, the port, the direction (-> to
// the board, <- from it), the bytes in hex and as printable text.
#ifndef TARVIK_PLATFORM_COMMON_LINE_TRACE_H
#define TARVIK_PLATFORM_COMMON_LINE_TRACE_H

#include <cstdio>

#include "platform/model/backends.h"

namespace host {

class LineTrace : public pc::SerialBackend {
 public:
  // Writes to out (shared by the ports' traces, flushed after every line)
  // with times from start_ns on.
  LineTrace(int com, pc::SerialBackend* line, std::FILE* out, uint64_t start_ns);
  ~LineTrace() override;

  uint32_t caps() const override { return line_->caps(); }
  void set_speed(uint32_t bits_per_second) override;
  void set_modem(bool dtr, bool rts) override { line_->set_modem(dtr, rts); }
  size_t read(uint8_t* buffer, size_t max) override;
  bool write(uint8_t byte) override;
  bool can_write() override { return line_->can_write(); }
  long output_queued() override { return line_->output_queued(); }
  pc::WaitHandle wait_handle() override { return line_->wait_handle(); }
  uint64_t next_event_ns() override;
  void tick(uint64_t now_ns) override { line_->tick(now_ns); }
  const char* describe() override { return line_->describe(); }
  void restore() override;

  // What could not be written to the trace (all ports share its file): the
  // lines lost and the error of the last failed write.
  struct Loss {
    unsigned long lines = 0;
    int error = 0;
  };
  static const Loss& loss() { return loss_; }

 private:
  enum Direction { TO_BOARD, FROM_BOARD };
  static constexpr size_t BURST_MAX = 16;
  void note(Direction direction, const uint8_t* bytes, size_t count, uint64_t now);
  void finish_burst();

  int com_;
  pc::SerialBackend* line_;
  std::FILE* out_;
  uint64_t start_ns_;
  uint64_t gap_ns_;  // a longer pause ends a burst
  Direction direction_ = TO_BOARD;
  uint8_t burst_[BURST_MAX];
  size_t burst_count_ = 0;
  uint64_t burst_start_ns_ = 0;
  uint64_t last_byte_ns_ = 0;
  static Loss loss_;
};

// Whether text begins with a line as LineTrace writes it: an existing file
// is written over by a new trace only when it is one.
bool looks_like_trace(const char* text, size_t length);

}  // namespace host

#endif
