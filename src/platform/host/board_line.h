// COMn on the built-in simulated board: the model's in-process link to it,
// with the line state kept for the status line.
#ifndef TARVIK_PLATFORM_HOST_BOARD_LINE_H
#define TARVIK_PLATFORM_HOST_BOARD_LINE_H

#include <deque>
#include <string>

#include "platform/model/backends.h"

namespace host {

class BoardLine : public pc::SerialBackend {
 public:
  BoardLine(int com, pc::SerialBackend* link) : com_(com), link_(link) {}

  uint32_t caps() const override { return link_->caps(); }
  void set_speed(uint32_t bits_per_second) override {
    bits_ = bits_per_second;
    link_->set_speed(bits_per_second);
  }
  void set_modem(bool dtr, bool rts) override { link_->set_modem(dtr, rts); }
  size_t read(uint8_t* buffer, size_t max) override {
    pump();
    return link_->read(buffer, max);
  }
  bool write(uint8_t byte) override;
  bool can_write() override;
  int poll_fd() override { return link_->poll_fd(); }
  uint64_t next_event_ns() override;
  void tick(uint64_t now_ns) override {
    pump();
    link_->tick(now_ns);
  }
  const char* describe() override;
  void restore() override { link_->restore(); }

 private:
  // Like a serial driver, the line keeps what the program writes in a
  // buffer of its own and feeds the wire from it, so a late wake-up of the
  // program does not leave the wire idle (a real device behaves the same).
  static constexpr size_t DRIVER_BUFFER = 512;
  void pump();
  std::deque<uint8_t> queue_;

  int com_;
  pc::SerialBackend* link_;
  uint32_t bits_ = 0;
  std::string description_;
  // The transmitter was full when last asked and has freed since: a wait
  // begun now must not miss that (the program is spinning on it).
  bool was_full_ = false;
  bool freed_unseen_ = false;
};

}  // namespace host

#endif
