// The PC's character set (code page 437) as Unicode: every one of the 256
// codes has a printable glyph, so a cell can never reach the host terminal
// as a control character.
#ifndef TARVIK_PLATFORM_COMMON_CP437_H
#define TARVIK_PLATFORM_COMMON_CP437_H

#include <cstddef>
#include <cstdint>

namespace host {

// The glyph of a code; 0x00 and 0xFF are blanks, 0x01-0x1F and 0x7F the
// pictures the PC shows for them.
char32_t cp437_to_unicode(uint8_t code);

// The code whose glyph is c (a few look-alikes are accepted too); -1 when
// the character set has none.
int unicode_to_cp437(char32_t c);

// Writes the UTF-8 form of c into out (at least 4 bytes); the length.
size_t utf8_encode(char32_t c, char* out);

}  // namespace host

#endif
