/*
 * Replaces control bytes and malformed UTF-8 in a message with \xNN and prints it to standard
 * error. shown_text() walks the text once, and utf8_sequence() decides which multi-byte sequences
 * may pass unchanged. say() runs the hook, if one is set, before printing.
 */
#include "platform/common/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace host {

namespace {

void escape(uint8_t byte, std::string* out) {
  static const char digits[] = "0123456789ABCDEF";
  *out += "\\x";
  *out += digits[byte >> 4];
  *out += digits[byte & 15];
}

// The length of the valid UTF-8 sequence at text[at] and its code point;
// 0 when the bytes there are not one.
size_t utf8_sequence(const std::string& text, size_t at, uint32_t* code) {
  uint8_t lead = uint8_t(text[at]);
  size_t length;
  uint32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, *code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, *code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, *code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    uint8_t next = uint8_t(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    *code = *code << 6 | (next & 0x3F);
  }
  // Refuses overlong forms, surrogates and codes past the Unicode range. E0 80 8A, for example,
  // decodes to 0x0A, a newline in disguise, but lies below the least value 0x800 for three bytes.
  if (*code < least || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string shown_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    uint8_t byte = uint8_t(text[at]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        escape(byte, &out);
      } else {
        out += char(byte);
      }
      ++at;
      continue;
    }
    uint32_t code = 0;
    size_t length = utf8_sequence(text, at, &code);
    // C2 9B is valid and decodes to 0x9B, so both its bytes are escaped. An invalid sequence gives
    // up one byte only, so that good text right after it is still recognised.
    if (length == 0 || code <= 0x9F) {
      // Not UTF-8, or a C1 control written in it: each byte escaped.
      size_t bytes = length == 0 ? 1 : length;
      for (size_t i = 0; i < bytes; ++i) escape(uint8_t(text[at + i]), &out);
      at += bytes;
      continue;
    }
    out.append(text, at, length);
    at += length;
  }
  return out;
}

namespace {
void (*before_saying)() = nullptr;
}  // namespace

void set_before_saying(void (*hook)()) { before_saying = hook; }

void say(const std::string& message) {
  if (before_saying) before_saying();
  std::fprintf(stderr, "tarvik: %s\n", shown_text(message).c_str());
}

}  // namespace host
