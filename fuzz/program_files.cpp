// The far end and the oracle of the program-file fuzzers.
#include "program_files.h"

namespace fuzz {

namespace {

// Addresses wrap at 24 bits: data that starts at 0xFFFFFF puts its second byte at 0x000000. The
// oracle and FakeTarget::serve() must mask alike, because the fuzzers compare their memory maps
// key by key.
constexpr uint32_t ADDRESS_MASK = 0xFFFFFF;

// The sum runs on from record to record and is not reset. That works because read_object_image()
// stops at the first record whose sum is not 0, so the next one starts from 0.
class ObjectReader {
 public:
  explicit ObjectReader(const Bytes& file) : file_(file) {}
  uint8_t byte() {
    uint8_t b = at_ < file_.size() ? file_[at_] : 0xFF;
    at_++;
    sum_ = uint8_t(sum_ + b);
    return b;
  }
  uint8_t sum() const { return sum_; }

 private:
  const Bytes& file_;
  size_t at_ = 0;
  uint8_t sum_ = 0;
};

class HexReader {
 public:
  explicit HexReader(const Bytes& file) : file_(file) {}
  int raw() { return at_ < file_.size() ? file_[at_++] : -1; }
  // Clearing the sum here keeps the colon and any text between records out of the checksum.
  void to_record() {
    int c;
    do c = raw(); while (c >= 0 && c != ':');
    sum_ = 0;
  }
  uint8_t byte() {
    uint8_t high = digit(), low = digit();
    uint8_t b = uint8_t(high << 4 | low);
    sum_ = uint8_t(sum_ + b);
    return b;
  }
  uint8_t sum() const { return sum_; }

 private:
  // A character that is no hex digit is not rejected but keeps its own value: "G1" gives 0x47 << 4
  // | 1, cut to 0x71. Past the end both digits are 0xFF, so byte() gives 0xFF.
  uint8_t digit() {
    int c = raw();
    uint8_t ch = c < 0 ? 0xFF : uint8_t(c);
    if (ch >= 'a' && ch <= 'z') ch = uint8_t(ch - 32);
    if (ch >= '0' && ch <= '9') return uint8_t(ch - '0');
    if (ch >= 'A' && ch <= 'F') return uint8_t(ch - 'A' + 10);
    return ch;
  }
  const Bytes& file_;
  size_t at_ = 0;
  uint8_t sum_ = 0;
};

}  // namespace

// An empty file counts as an object file, and read_object_image() then ends at once with an empty
// image and right sums.
bool starts_object_file(const Bytes& file) {
  uint8_t first = file.empty() ? 0xFF : file[0];
  return first == 0x70 || first >= 0x80;
}

FileImage read_object_image(const Bytes& file) {
  FileImage image;
  ObjectReader in(file);
  for (;;) {
    uint8_t type = in.byte();
    if (type == 0xFF) break;
    uint16_t length = in.byte();
    length = uint16_t(length | in.byte() << 8);
    // The length covers four address bytes, the data and the checksum: 8 means three data bytes, 5
    // means none. A shorter record is only skipped and summed.
    if ((type == 0xB9 || type == 0xE9) && length >= 5) {
      uint32_t bank = in.byte(), low = in.byte(), high = in.byte();
      in.byte();
      uint32_t address = bank << 16 | high << 8 | low;
      image.has_data = true;
      for (uint32_t i = 0; i + 5 < length; ++i) {
        uint8_t b = in.byte();
        image.memory[(address + i) & ADDRESS_MASK] = b;
        image.stream.push_back(b);
      }
      in.byte();
    } else {
      for (uint32_t i = 0; i < length; ++i) in.byte();
    }
    // The bytes of a bad record are already in memory and stream by now, and stay there.
    if (in.sum() != 0) {
      image.sums_right = false;
      break;
    }
  }
  return image;
}

FileImage read_hex_image(const Bytes& file) {
  FileImage image;
  HexReader in(file);
  uint32_t base = 0;
  for (;;) {
    in.to_record();
    uint8_t count = in.byte();
    uint16_t address = uint16_t(in.byte() << 8);
    address = uint16_t(address | in.byte());
    uint8_t type = in.byte();
    if (type == 0x00) {
      if (count != 0) image.has_data = true;
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t b = in.byte();
        // The sum is 32 bits wide, so data at 0xFFFF with base 0 runs on to 0x10000 and does not
        // wrap within 64 KB.
        image.memory[(base + address + i) & ADDRESS_MASK] = b;
        image.stream.push_back(b);
      }
    } else if (type == 0x02) {
      uint32_t high = in.byte(), low = in.byte();
      // Each address record replaces the base: 0x1000 here gives 0x10000.
      base = (high << 8 | low) * 16;
    } else if (type == 0x04) {
      in.byte();
      base = uint32_t(in.byte()) << 16;
    } else {
      // Any other type ends the file with its checksum unread, including the 0xFF that byte()
      // gives past the end.
      break;
    }
    in.byte();
    if (in.sum() != 0) {
      image.sums_right = false;
      break;
    }
  }
  return image;
}

FakeTarget::FakeTarget(bool monitor_running)
    : stage_(monitor_running ? Stage::monitor : Stage::asleep) {
  pctest::peer(1).on_byte = [this](uint8_t b) { take(b); };
}

FakeTarget::~FakeTarget() { pctest::peer(1).on_byte = nullptr; }

void FakeTarget::take(uint8_t byte) {
  pctest::Peer& line = pctest::peer(1);
  switch (stage_) {
    case Stage::asleep:
      if (byte == 0x00) {
        line.send(Bytes{id_byte});
        // A zero length must skip streaming, which compares sizes only after storing a byte and
        // would never match 0.
        stage_ = boot_length > 0 ? Stage::streaming : Stage::greeting;
      }
      return;
    case Stage::streaming:
      stream.push_back(byte);
      if (stream.size() == boot_length) stage_ = Stage::greeting;
      return;
    case Stage::greeting:
      if (byte == 0x30) {
        line.send(Bytes{0xAA});
        stage_ = Stage::monitor;
      }
      return;
    case Stage::monitor:
      packet_.push_back(byte);
      if (packet_.size() == packet_size()) {
        serve();
        packet_.clear();
      }
      return;
  }
}

size_t FakeTarget::packet_size() const {
  switch (packet_[0]) {
    // Until the count in byte 4 has come, 6 is a size the packet cannot have reached. A count of
    // 16 then makes 22 bytes.
    case 1: return packet_.size() < 5 ? 6 : size_t(packet_[4]) + 6;
    case 6: return 8;
    case 16: return 7;
    default: return 1;
  }
}

void FakeTarget::serve() {
  pctest::Peer& line = pctest::peer(1);
  uint8_t sum = 0;
  for (uint8_t b : packet_) sum = uint8_t(sum + b);
  if (sum != 0) bad_packet = true;
  uint32_t address = 0;
  if (packet_.size() >= 4) address = uint32_t(packet_[1]) << 16 | uint32_t(packet_[2]) << 8 | packet_[3];
  switch (packet_[0]) {
    case 1: {
      ++write_blocks;
      // Counting starts at 1, so 0 refuses nothing. A refused block stores nothing.
      if (write_blocks == refuse_write_at) {
        Bytes nak{0x15, 0x05, 0x03, 0x00, packet_[1], packet_[2], packet_[3]};
        uint8_t s = 0;
        for (uint8_t b : nak) s = uint8_t(s + b);
        nak.push_back(uint8_t(-s));
        line.send(nak);
        return;
      }
      size_t count = packet_[4];
      for (size_t i = 0; i < count; ++i) memory[uint32_t(address + i) & ADDRESS_MASK] = packet_[5 + i];
      line.send(Bytes{0x06});
      return;
    }
    case 16: {
      Bytes reply{0x02, 0x02, uint8_t(checksum_answer >> 8), uint8_t(checksum_answer)};
      uint8_t s = 0;
      for (uint8_t b : reply) s = uint8_t(s + b);
      reply.push_back(uint8_t(-s));
      line.send(reply);
      return;
    }
    case 6:
      started = true;
      started_at = address;
      line.send(Bytes{0x06});
      return;
    default:
      bad_packet = true;
      return;
  }
}

}  // namespace fuzz
