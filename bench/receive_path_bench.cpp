// The whole path of a received byte under a flood, on the modelled PC: a
// line that always has the next bytes ready (as a flooded pty has), the
// receive interrupt taking them into the ring, and the terminal loop
// drawing each one through con_echo, with and without the capture copy.
// The CPU per byte here is what the running program spends per byte
// besides the host's reads and the terminal output.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "console/output.h"
#include "console/screen.h"
#include "emulator_streams.h"
#include "platform/model/machine.h"
#include "platform/model/model.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "terminal/terminal.h"

namespace {

// A line whose far end never pauses: every read gets what fits.
class FloodLine : public pc::SerialBackend {
 public:
  explicit FloodLine(const std::string& data) : data_(data) {}
  uint32_t caps() const override { return 0; }
  void set_speed(uint32_t) override {}
  void set_modem(bool, bool) override {}
  size_t read(uint8_t* buffer, size_t max) override {
    size_t n = data_.size() - pos_ < max ? data_.size() - pos_ : max;
    for (size_t i = 0; i < n; ++i) buffer[i] = uint8_t(data_[pos_ + i]);
    pos_ += n;
    return n;
  }
  bool write(uint8_t) override { return true; }  // XOFF and XON go nowhere
  bool can_write() override { return true; }
  bool done() const { return pos_ == data_.size(); }
  void rewind() { pos_ = 0; }

 private:
  const std::string& data_;
  size_t pos_ = 0;
};

const std::string& flood_stream() {
  static const std::string stream = emulator_streams::plain_text(4000, 78);
  return stream;
}

void BM_ReceivePathFlood(benchmark::State& state) {
  pctest::reset();
  screen_init();
  select_port();
  serial_open(57600);
  serial_install();
  static FloodLine line(flood_stream());
  line.rewind();
  pc::machine_set_serial(1, 0x3F8, &line);
  pc::machine_set_call_hook(nullptr);  // the host program has neither
  pc::model::set_port_write_hook(nullptr);
  char path[64];
  std::snprintf(path, sizeof path, "/tmp/receive_path_bench_%ld.txt", long(getpid()));
  if (state.range(0) != 0) {
    std::FILE* made = std::fopen(path, "w");
    if (made) std::fclose(made);
    capture_file = dos_open(path, "w");
    capture_on = capture_file != 0;
  }
  for (auto _ : state) {
    line.rewind();
    while (!line.done() || serial_pump() || pc::machine_uart_pending(1) > 0) terminal_turn();
    benchmark::ClobberMemory();
  }
  if (capture_file) {
    dos_close(capture_file);
    capture_file = 0;
    capture_on = 0;
    std::remove(path);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(flood_stream().size()));
}

}  // namespace

BENCHMARK(BM_ReceivePathFlood)->ArgName("capture")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
