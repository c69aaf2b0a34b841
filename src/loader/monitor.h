// The command protocol of the target's monitor.
#ifndef TARVIK_LOADER_MONITOR_H
#define TARVIK_LOADER_MONITOR_H

#include <stdint.h>

#include "loader/errors.h"

constexpr uint16_t PACKET_BUFFER_SIZE = 270;
constexpr uint8_t CMD_WRITE_BLOCK = 1;
constexpr uint8_t CMD_START_PROGRAM = 6;
constexpr uint8_t CMD_RANGE_CHECKSUM = 16;

constexpr uint8_t REPLY_ACK = 0x06;
constexpr uint8_t REPLY_DATA = 0x02;
constexpr uint8_t REPLY_NAK = 0x15;

extern uint8_t packet_buffer[PACKET_BUFFER_SIZE];
extern const uint16_t packet_length[17];

ErrorCode monitor_command(uint8_t command);

// A target address into packet_buffer bytes 1 to 3, most significant first.
void put_packet_address(uint32_t address);

// One byte from the line: waits until one is there or the receive time-out
// has struck (then it reads as 0).
uint8_t read_line_byte();

#endif
