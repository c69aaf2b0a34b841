// COMn on the built-in simulated board: the model's in-process link to it,
// with the line state kept for the status line.
#ifndef TARVIK_PLATFORM_COMMON_BOARD_LINE_H
#define TARVIK_PLATFORM_COMMON_BOARD_LINE_H

#include <string>

#include "platform/model/backends.h"

namespace host {

// Hands the backend calls on to link_. Only set_speed keeps something on the way, and describe
// answers from this object alone, without asking the link.
class BoardLine : public pc::SerialBackend {
 public:
  BoardLine(int com, pc::SerialBackend* link) : com_(com), link_(link) {}

  uint32_t caps() const override { return link_->caps(); }
  void set_speed(uint32_t bits_per_second) override {
    bits_ = bits_per_second;
    link_->set_speed(bits_per_second);
  }
  void set_modem(bool dtr, bool rts) override { link_->set_modem(dtr, rts); }
  size_t read(uint8_t* buffer, size_t max) override { return link_->read(buffer, max); }
  bool write(uint8_t byte) override { return link_->write(byte); }
  bool can_write() override { return link_->can_write(); }
  long output_queued() override { return link_->output_queued(); }
  pc::WaitHandle wait_handle() override { return link_->wait_handle(); }
  uint64_t next_event_ns() override { return link_->next_event_ns(); }
  void tick(uint64_t now_ns) override { link_->tick(now_ns); }
  const char* describe() override;
  void restore() override { link_->restore(); }

 private:
  int com_;
  // Not deleted here, so it must outlive this object; the forwarding calls use it without a null
  // check.
  pc::SerialBackend* link_;
  // 0 until set_speed is called with another value; describe then leaves out the speed and "8N1".
  uint32_t bits_ = 0;
  std::string description_;
};

}  // namespace host

#endif
