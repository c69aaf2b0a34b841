// Bytes per second through the screen emulator into the modelled screen,
// by con_putc and by con_echo (the path of a received byte), beside the
// cost of the model's own video calls for the same number of characters.
//
// Each runs on two machines: "links:0" is the bare modelled PC (screen and
// keyboard, no serial lines), so the emulator and the model's video are all
// that is measured; "links:1" has COM1 and COM2 on the test kit's timed
// links, which the model services at every call, as it services the host's
// lines in the real program.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "console/output.h"
#include "console/screen.h"
#include "emulator_streams.h"
#include "platform/model/machine.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"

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

// A fresh 80x25 colour screen with the emulator initialised on it.
void fresh_screen(const benchmark::State& state) {
  if (state.range(0) != 0) {
    pctest::reset();
  } else {
    pc::machine_reset(pc::MachineConfig());
  }
  screen_init();
}

template <void (*Feed)(uint8_t)>
void run_stream(benchmark::State& state, const std::string& stream) {
  fresh_screen(state);
  for (auto _ : state) {
    for (char c : stream) Feed(uint8_t(c));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

void BM_PutcPlainText(benchmark::State& state) { run_stream<con_putc>(state, plain_stream()); }
void BM_PutcAddressedRuns(benchmark::State& state) { run_stream<con_putc>(state, addressed_stream()); }
void BM_EchoPlainText(benchmark::State& state) { run_stream<con_echo>(state, plain_stream()); }
void BM_EchoAddressedRuns(benchmark::State& state) { run_stream<con_echo>(state, addressed_stream()); }

// The floor for a printable byte: the two video calls it needs, with no
// emulator around them.
void BM_ModelCallsPerPrintable(benchmark::State& state) {
  fresh_screen(state);
  const size_t count = plain_stream().size();
  uint8_t column = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) {
      video_write_char(0, 'x', 7, 1);
      column = column == 79 ? 0 : uint8_t(column + 1);
      video_set_cursor(0, 5, column);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count));
}

// The whole-screen scroll a line feed on the last row costs.
void BM_ModelScroll(benchmark::State& state) {
  fresh_screen(state);
  for (auto _ : state) video_scroll_up(1, 7, 0, 0, 24, 79);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_PutcPlainText)->ArgName("links")->Arg(0)->Arg(1);
BENCHMARK(BM_PutcAddressedRuns)->ArgName("links")->Arg(0)->Arg(1);
BENCHMARK(BM_EchoPlainText)->ArgName("links")->Arg(0)->Arg(1);
BENCHMARK(BM_EchoAddressedRuns)->ArgName("links")->Arg(0)->Arg(1);
BENCHMARK(BM_ModelCallsPerPrintable)->ArgName("links")->Arg(0)->Arg(1);
BENCHMARK(BM_ModelScroll)->ArgName("links")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
