/*
 * Builds loader files in memory from a binary image at an address, as binary records or as Intel
 * HEX text. The two file builders cut the image into chunks, turn them into records in address
 * order and append the format's end record. Records with a checksum get it from one shared helper,
 * which must run last because it sums what is already there. Nothing touches the disk until
 * write_file.
 */
#include "object_writer.h"

#include <cstdio>

namespace objwrite {

// Appends the byte that brings the record's sum to 0 modulo 256. The HEX end record 00 00 00 01
// sums to 1, so it gains FF.
static void finish_checksum(Bytes& record) {
  uint8_t sum = 0;
  for (uint8_t b : record) sum = uint8_t(sum + b);
  record.push_back(uint8_t(-sum));
}

Bytes content_record(uint32_t address, const Bytes& data, uint8_t type, uint8_t spare) {
  // The 5 counts three address bytes, the spare and the checksum, but not the type or the length
  // itself: 240 data bytes give 245.
  size_t length = data.size() + 5;
  Bytes r;
  r.push_back(type);
  r.push_back(uint8_t(length & 0xFF));
  r.push_back(uint8_t((length >> 8) & 0xFF));
  // The bank goes before the low-first offset, so 0x123456 is written 12 56 34.
  r.push_back(uint8_t((address >> 16) & 0xFF));
  r.push_back(uint8_t(address & 0xFF));
  r.push_back(uint8_t((address >> 8) & 0xFF));
  r.push_back(spare);
  r.insert(r.end(), data.begin(), data.end());
  finish_checksum(r);
  return r;
}

Bytes other_record(uint8_t type, const Bytes& body) {
  size_t length = body.size() + 1;
  Bytes r;
  r.push_back(type);
  r.push_back(uint8_t(length & 0xFF));
  r.push_back(uint8_t((length >> 8) & 0xFF));
  r.insert(r.end(), body.begin(), body.end());
  finish_checksum(r);
  return r;
}

Bytes end_record() { return Bytes{0xFF}; }

Bytes object_file(uint32_t address, const Bytes& image, size_t chunk) {
  Bytes out;
  // A step of 0 would never move through the image.
  if (chunk == 0) chunk = 1;
  for (size_t at = 0; at < image.size(); at += chunk) {
    size_t n = image.size() - at < chunk ? image.size() - at : chunk;
    Bytes part(image.begin() + long(at), image.begin() + long(at + n));
    Bytes r = content_record(uint32_t(address + at), part);
    out.insert(out.end(), r.begin(), r.end());
  }
  Bytes e = end_record();
  out.insert(out.end(), e.begin(), e.end());
  return out;
}

std::string hex_record(uint8_t type, uint16_t address, const Bytes& data) {
  Bytes r;
  r.push_back(uint8_t(data.size()));
  r.push_back(uint8_t(address >> 8));
  r.push_back(uint8_t(address & 0xFF));
  r.push_back(type);
  r.insert(r.end(), data.begin(), data.end());
  finish_checksum(r);
  std::string s = ":";
  char digits[3];
  for (uint8_t b : r) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    s += digits;
  }
  s += "\r\n";
  return s;
}

std::string hex_file(uint32_t address, const Bytes& image, size_t chunk) {
  std::string out;
  if (chunk == 0) chunk = 1;
  // The record's data count is a single byte.
  if (chunk > 255) chunk = 255;
  uint32_t upper = 0;
  size_t at = 0;
  while (at < image.size()) {
    uint32_t a = uint32_t(address + at);
    // Starting below 64 KiB needs no type 04 record, as upper is taken as 0 until one appears.
    if ((a >> 16) != upper || at == 0) {
      upper = a >> 16;
      if (upper != 0 || at != 0) out += hex_record(0x04, 0, Bytes{uint8_t(upper >> 8), uint8_t(upper)});
    }
    // Data records carry only 16 address bits, so none may cross a 64 KiB boundary. With chunk 16,
    // 16 bytes at 0x1FFF8 become 8 at FFF8 and, after a new type 04 record, 8 at 0000.
    size_t room = 0x10000 - (a & 0xFFFF);
    size_t n = image.size() - at;
    if (n > chunk) n = chunk;
    if (n > room) n = room;
    Bytes part(image.begin() + long(at), image.begin() + long(at + n));
    out += hex_record(0x00, uint16_t(a & 0xFFFF), part);
    at += n;
  }
  out += hex_record(0x01, 0, Bytes{});
  return out;
}

uint16_t image_checksum(uint32_t address, const Bytes& image) {
  uint16_t sum = 0;
  for (size_t i = 0; i < image.size(); ++i) {
    uint32_t a = uint32_t(address + i);
    // The address decides the weight, not the index: bytes 01 02 give 0x0201 from an even address
    // but 0x0102 from an odd one.
    sum = uint16_t(sum + ((a & 1) ? image[i] * 256u : image[i]));
  }
  return sum;
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so the file is closed even after a short write; its result counts because
  // buffered data may fail only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace objwrite
