/*
 * Answers the wake-up byte, then checks the BOOT stream byte by byte without storing the image.
 * take() acts on the current stage and passes stream bytes to take_stream_byte(). A wrong magic
 * byte or sum leads to dead, where take() ignores further bytes.
 */
#include "bootstrap_loader.h"

#include "board_images.h"

namespace board {

namespace {

constexpr uint8_t BOOT_IDS[] = {0x55, 0x5A, 0xA5, 0xB5, 0xC5, 0xD5};

}  // namespace

bool is_boot_id(int id_byte) {
  for (uint8_t id : BOOT_IDS)
    if (id_byte == id) return true;
  return false;
}

BootstrapLoader::Event BootstrapLoader::take(uint8_t byte) {
  switch (stage_) {
    case Stage::waiting:
      if (byte != WAKE_UP || id_byte_ < 0) return Event::none;
      out_.put(uint8_t(id_byte_));
      if (id_byte_ == ID_RUNNING) return Event::running;
      if (is_boot_id(id_byte_)) {
        // Position and sum restart here, so each stream is checked afresh.
        stage_ = Stage::receiving;
        position_ = 0;
        sum_ = 0;
      }
      return Event::none;  // any other answer: still waiting for a reset
    case Stage::receiving:
      return take_stream_byte(byte);
    case Stage::dead:
      return Event::none;
  }
  return Event::none;
}

BootstrapLoader::Event BootstrapLoader::take_stream_byte(uint8_t byte) {
  uint32_t at = position_++;
  sum_ = uint8_t(sum_ + byte);
  if (at < sizeof BOOT_MAGIC) {
    if (byte != BOOT_MAGIC[at]) stage_ = Stage::dead;
    return Event::none;
  }
  if (at == 4) length_ = uint16_t(byte << 8);
  if (at == 5) length_ = uint16_t(length_ | byte);
  // With length 1000, positions 0 to 1005 are header and image, and 1006 is the checksum.
  if (at < BOOT_HEADER_SIZE + length_) return Event::none;  // header and image
  // The checksum byte: the stream is complete.
  if (sum_ != 0) {
    stage_ = Stage::dead;
    return Event::none;
  }
  stage_ = Stage::waiting;
  return Event::monitor_up;
}

}  // namespace board
