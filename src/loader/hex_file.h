// Intel HEX files.
#ifndef TARVIK_LOADER_HEX_FILE_H
#define TARVIK_LOADER_HEX_FILE_H

#include <stdint.h>

uint8_t load_hex_file();
uint8_t hex_byte();
uint8_t hex_digit_value(uint8_t c);

#endif
