#include "platform/common/line_trace.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/common/monotonic_time.h"

namespace host {

namespace {
constexpr uint32_t UNSET_SPEED = 9600;
constexpr uint64_t GAP_CHARACTERS = 2;
}  // namespace

LineTrace::Loss LineTrace::loss_;

LineTrace::LineTrace(int com, pc::SerialBackend* line, std::FILE* out, uint64_t start_ns)
    : com_(com), line_(line), out_(out), start_ns_(start_ns),
      gap_ns_(GAP_CHARACTERS * pc::character_ns(UNSET_SPEED)) {}

LineTrace::~LineTrace() { restore(); }

void LineTrace::set_speed(uint32_t bits_per_second) {
  if (bits_per_second != 0) gap_ns_ = GAP_CHARACTERS * pc::character_ns(bits_per_second);
  line_->set_speed(bits_per_second);
}

size_t LineTrace::read(uint8_t* buffer, size_t max) {
  size_t got = line_->read(buffer, max);
  if (got > 0) note(FROM_BOARD, buffer, got, monotonic_ns());
  return got;
}

bool LineTrace::write(uint8_t byte) {
  if (!line_->write(byte)) return false;
  note(TO_BOARD, &byte, 1, monotonic_ns());
  return true;
}

// A burst whose pause has come is written before the machine waits, so the
// trace is up to date while nothing happens.
uint64_t LineTrace::next_event_ns() {
  if (burst_count_ > 0 && monotonic_ns() - last_byte_ns_ > gap_ns_) finish_burst();
  return line_->next_event_ns();
}

void LineTrace::restore() {
  line_->restore();
  finish_burst();
}

void LineTrace::note(Direction direction, const uint8_t* bytes, size_t count, uint64_t now) {
  if (out_ == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    if (burst_count_ > 0 && (direction != direction_ || burst_count_ == BURST_MAX || now - last_byte_ns_ > gap_ns_))
      finish_burst();
    if (burst_count_ == 0) {
      direction_ = direction;
      burst_start_ns_ = now;
    }
    burst_[burst_count_++] = bytes[i];
    last_byte_ns_ = now;
  }
}

void LineTrace::finish_burst() {
  if (burst_count_ == 0 || out_ == nullptr) return;
  uint64_t since = burst_start_ns_ > start_ns_ ? burst_start_ns_ - start_ns_ : 0;
  std::fprintf(out_, "%10llu.%03llu COM%d %s", static_cast<unsigned long long>(since / 1000000),
               static_cast<unsigned long long>(since / 1000 % 1000), com_, direction_ == TO_BOARD ? "->" : "<-");
  char text[BURST_MAX + 1];
  for (size_t i = 0; i < BURST_MAX; ++i) {
    if (i < burst_count_) {
      std::fprintf(out_, " %02X", burst_[i]);
      text[i] = burst_[i] >= 0x20 && burst_[i] < 0x7F ? char(burst_[i]) : '.';
    } else {
      std::fputs("   ", out_);
    }
  }
  text[burst_count_] = '\0';
  std::fprintf(out_, "  %s\n", text);
  // A full disk: the line is lost, counted and said (the status line, and
  // standard error at the end), as for a capture file.
  if (std::fflush(out_) != 0 || std::ferror(out_)) {
    ++loss_.lines;
    loss_.error = errno;
    std::clearerr(out_);
  }
  burst_count_ = 0;
}

// "      12.406 COM1 -> 30 ...": blanks, digits, a point, three digits, a
// blank, COM and a digit, a blank and an arrow.
bool looks_like_trace(const char* text, size_t length) {
  size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  size_t digits = i;
  while (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i == digits || i >= length || text[i++] != '.') return false;
  for (int k = 0; k < 3; ++k)
    if (i >= length || !std::isdigit(static_cast<unsigned char>(text[i++]))) return false;
  const char* rest = text + i;
  size_t left = length - i;
  if (left < 9 || std::memcmp(rest, " COM", 4) != 0 || !std::isdigit(static_cast<unsigned char>(rest[4])))
    return false;
  return std::memcmp(rest + 5, " -> ", 4) == 0 || std::memcmp(rest + 5, " <- ", 4) == 0;
}

}  // namespace host
