// What every fuzz target shares: a fresh modelled PC per input with the
// program's static state at its load-time values, a private folder for the
// files an input names, and checks that stop the fuzzer with a message.
#ifndef TARVIK_FUZZ_FUZZ_PC_H
#define TARVIK_FUZZ_FUZZ_PC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testkit/pc_test.h"

namespace fuzz {

using Bytes = pctest::Bytes;

// A fresh PC (80x25 mode 3 unless config says otherwise) and every
// subsystem's load-time values.
void fresh_pc(const pctest::Config& config = pctest::Config());

// As start-up leaves the machine before the boot: the screen adopted, COM1
// open at the given speed, the receive interrupt and Ctrl-C hooked.
void open_line(uint16_t baud = 57600);

// The private folder of this fuzzing process. The program's plain names
// (no folder) are taken inside it; a name that leads anywhere else is
// refused as if it did not exist.
const std::string& sandbox();
std::string sandbox_path(const std::string& name);
// A new file each time (the old one is removed, not cut short).
void write_file(const std::string& name, const uint8_t* data, size_t size);
void write_file(const std::string& name, const std::string& text);
std::string read_file(const std::string& name);
// Empties the sandbox (files left by the previous input).
void clear_sandbox();

// How many idle turns the terminal loop has begun: a stop condition that
// waits for a new one stops the loop between turns.
uint64_t idle_turns();

// The last byte the program wrote to the transmitter of the UART at base
// (-1 for none): what it sent last, whether or not it has crossed the wire.
int last_byte_sent(uint16_t base);

// Stops the fuzzer with a finding when condition is false.
void check(bool condition, const char* what);

// Input pieces separated by a delimiter byte.
std::vector<std::string> split(const uint8_t* data, size_t size, uint8_t delimiter);

// The screen emulator's invariants: its cursor inside its screen, its
// screen inside the model, the parser in a known state.
void check_screen_state();

}  // namespace fuzz

#endif
