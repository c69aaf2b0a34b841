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

#endif
