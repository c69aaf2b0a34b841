// The peer of the emulator benchmark: libvterm, a widely used terminal
// emulator library, fed the same two streams with the cursor address in its
// own form (CSI row ; column H) into its screen layer on an 80x25 screen.
// Linked into one program with emulator_bench.cpp, so both run side by side
// in the same process on the same machine.
#include <benchmark/benchmark.h>

extern "C" {
#include <vterm.h>
}

#include <cstdint>
#include <string>

#include "emulator_streams.h"

namespace {

using namespace emulator_streams;

const std::string& plain_stream() {
  static const std::string stream = plain_text(2000, 78);
  return stream;
}

const std::string& addressed_stream() {
  static const std::string stream = addressed_runs(8000, 12, address_csi);
  return stream;
}

// The same cell updates the modelled screen receives: libvterm's screen
// layer keeps the cells; damage is merged per scroll as a display would ask.
int on_damage(VTermRect, void*) { return 1; }
int on_move_rect(VTermRect, VTermRect, void*) { return 1; }

void run_vterm(benchmark::State& state, const std::string& stream) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  static VTermScreenCallbacks callbacks{};
  callbacks.damage = on_damage;
  callbacks.moverect = on_move_rect;
  vterm_screen_set_callbacks(screen, &callbacks, nullptr);
  vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    vterm_input_write(vt, stream.data(), stream.size());
    vterm_screen_flush_damage(screen);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
  vterm_free(vt);
}

void BM_VtermPlainText(benchmark::State& state) { run_vterm(state, plain_stream()); }
void BM_VtermAddressedRuns(benchmark::State& state) { run_vterm(state, addressed_stream()); }

}  // namespace

BENCHMARK(BM_VtermPlainText);
BENCHMARK(BM_VtermAddressedRuns);
