// The loader on the modelled PC: COM1 open at 9600 baud with the receive
// interrupt and the Ctrl-C hook installed, as start-up leaves it before the
// boot; program_dir is a fresh temporary directory.
#ifndef TARVIK_TESTS_LOADER_LOADER_FIXTURE_H
#define TARVIK_TESTS_LOADER_LOADER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/screen.h"
#include "fake_target.h"
#include "loader/boot.h"
#include "loader/errors.h"
#include "loader/hex_file.h"
#include "loader/monitor.h"
#include "loader/object_file.h"
#include "objwrite/object_writer.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "startup/startup.h"
#include "support/started_line.h"
#include "support/temp_dir.h"

using Bytes = pctest::Bytes;

inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes counting(size_t n, uint8_t first = 0) {
  Bytes out;
  for (size_t i = 0; i < n; i++) out.push_back(uint8_t(first + i));
  return out;
}
// A record whose checksum no longer fits its bytes.
inline Bytes corrupt_last(Bytes record) {
  record.back() ^= 1;
  return record;
}

class LoaderTest : public ::testing::Test {
 protected:
  // A fresh PC before the members of derived fixtures (a FakeTarget) take
  // their place on the line.
  LoaderTest() { pctest::reset(); }

  void SetUp() override {
    start_line_as_startup_does();
    std::string dir_path = dir.path() + "/";
    ASSERT_LT(dir_path.size(), sizeof program_dir);
    std::strcpy(program_dir, dir_path.c_str());
  }

  // Runs body on the modelled PC; a body that does not return within
  // limit ticks fails the test. The last bytes sent are then let through
  // to the far end.
  static void run(const std::function<void()>& body, uint32_t limit = 2000) {
    pctest::RunResult r = pctest::run(body, nullptr, limit);
    ASSERT_FALSE(r.stopped) << "the loader did not finish";
    pctest::advance_ns(5000000);
  }
  static const Bytes& wire() { return pctest::peer(1).received(); }
  static std::string row(int n) { return pctest::row_text(n); }

  std::string write(const std::string& name, const Bytes& content) { return dir.write(name, content); }
  std::string write(const std::string& name, const std::string& content) {
    return dir.write(name, content);
  }

  // The loader's entries, run on the modelled PC.
  uint8_t load(const std::string& path) {
    uint8_t result = 0xEE;
    run([&] { result = load_program_file(path.c_str()); });
    return result;
  }
  uint8_t scan(const std::string& path) {
    uint8_t result = 0xEE;
    run([&] { result = scan_program_file(path.c_str()); });
    return result;
  }

  TempDir dir;
};

// The loader talking to a monitor that is already up on the target.
class MonitorUpTest : public LoaderTest {
 protected:
  FakeTarget target{FakeTarget::Stage::monitor};

  // Loads with "ab" printed first, so the spinner's backspace lands on "b".
  uint8_t load_after_text(const std::string& path) {
    uint8_t result = 0xEE;
    run([&] {
      con_printf("ab");
      result = load_program_file(path.c_str());
    });
    return result;
  }
};

#endif
