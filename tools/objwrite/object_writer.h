// Writes the loader's file formats: object files (checksummed binary
// records) and Intel HEX. Used by the build to make the simulated board's
// BOOT and FLASH files and by tests to make any file they need.
#ifndef TARVIK_TOOLS_OBJWRITE_OBJECT_WRITER_H
#define TARVIK_TOOLS_OBJWRITE_OBJECT_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace objwrite {

using Bytes = std::vector<uint8_t>;

// A content record (type 0xB9 or 0xE9) for data at a 24-bit address:
// type, length (data + 5, low byte first), bank, offset low, offset high,
// spare, data, checksum.
Bytes content_record(uint32_t address, const Bytes& data, uint8_t type = 0xB9,
                     uint8_t spare = 0);
// A record of any other type with the given body (length = body + 1).
Bytes other_record(uint8_t type, const Bytes& body);
// The end record: the single type byte 0xFF.
Bytes end_record();
// An image at an address as content records of at most chunk data bytes,
// followed by the end record.
Bytes object_file(uint32_t address, const Bytes& image, size_t chunk = 240);

// Intel HEX: data records of at most chunk bytes (with type 04 records
// where the address passes a 64 KiB boundary) and the end record.
std::string hex_file(uint32_t address, const Bytes& image, size_t chunk = 16);
std::string hex_record(uint8_t type, uint16_t address, const Bytes& data);

// The checksum the monitor gives for a range: the sum, modulo 65536, of the
// memory taken as 16-bit little-endian words (a byte at an even address
// counts as itself, at an odd address 256 times).
uint16_t image_checksum(uint32_t address, const Bytes& image);

bool write_file(const std::string& path, const Bytes& bytes);

}  // namespace objwrite

#endif
