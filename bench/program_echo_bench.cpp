// con_echo on the machine as the running program has it: COM1 open at
// 57600 baud with its receive interrupt installed (IRQ 4 unmasked, the UART's
// receive interrupt on), the screen emulator initialised, and no test hook
// on the platform calls. This is the figure set beside libvterm.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "console/output.h"
#include "console/screen.h"
#include "emulator_streams.h"
#include "platform/model/machine.h"
#include "platform/model/model.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"

namespace {

using namespace emulator_streams;

const std::string& plain_stream() {
  static const std::string stream = plain_text(2000, 78);
  return stream;
}

const std::string& addressed_stream() {
  static const std::string stream = addressed_runs(8000, 12, address_escape_equals);
  return stream;
}

void running_program() {
  pctest::reset();
  select_port();
  serial_open(57600);
  serial_install();
  screen_init();
  pc::machine_set_call_hook(nullptr);  // the host program has neither
  pc::model::set_port_write_hook(nullptr);
}

void run_echo(benchmark::State& state, const std::string& stream) {
  running_program();
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(stream.data());
  const uint8_t* end = begin + stream.size();
  for (auto _ : state) {
    for (const uint8_t* p = begin; p != end; ++p) con_echo(*p);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

void BM_ProgramEchoPlainText(benchmark::State& state) { run_echo(state, plain_stream()); }
void BM_ProgramEchoAddressedRuns(benchmark::State& state) { run_echo(state, addressed_stream()); }

}  // namespace

BENCHMARK(BM_ProgramEchoPlainText);
BENCHMARK(BM_ProgramEchoAddressedRuns);
