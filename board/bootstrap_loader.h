// The serial bootstrap loader of the target's microcontroller: the part
// that runs after a reset. It answers the wake-up byte 0x00 with its
// identification byte; after one of the boot bytes it takes the BOOT
// stream (board_images.h) and, when the stream is whole and its checksum
// is right, hands over to the monitor. A stream with a wrong magic or
// checksum leaves it dead until the next reset; a short one leaves it
// waiting for the rest.
#ifndef TARVIK_BOARD_BOOTSTRAP_LOADER_H
#define TARVIK_BOARD_BOOTSTRAP_LOADER_H

#include <cstdint>

#include "byte_queue.h"

namespace board {

constexpr uint8_t WAKE_UP = 0x00;
// The identification byte that means: the target runs its program already.
constexpr uint8_t ID_RUNNING = 0xFF;

bool is_boot_id(int id_byte);

class BootstrapLoader {
 public:
  enum class Event { none, monitor_up, running };

  BootstrapLoader(int id_byte, ByteQueue& out) : id_byte_(id_byte), out_(out) {}

  Event take(uint8_t byte);
  void reset() { stage_ = Stage::waiting; }
  bool dead() const { return stage_ == Stage::dead; }

 private:
  enum class Stage { waiting, receiving, dead };
  Event take_stream_byte(uint8_t byte);

  int id_byte_;
  ByteQueue& out_;
  Stage stage_ = Stage::waiting;
  uint32_t position_ = 0;  // bytes of the stream taken
  uint16_t length_ = 0;    // of the monitor image
  uint8_t sum_ = 0;
};

}  // namespace board

#endif
