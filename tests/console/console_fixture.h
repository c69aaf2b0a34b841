// Console output and the keyboard on a fresh modelled PC: an 80x25 screen
// set up as start-up leaves it, and a capture file in a temporary directory.
#ifndef TARVIK_TESTS_CONSOLE_CONSOLE_FIXTURE_H
#define TARVIK_TESTS_CONSOLE_CONSOLE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/screen.h"
#include "loader/errors.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"
#include "support/capture_file.h"
#include "support/temp_dir.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pctest::reset();
    screen_init();
  }
  void TearDown() override { capture_close(); }

  void start_capture() { capture_into(dir.path("capture.txt")); }

  // The capture file's bytes once it is closed.
  std::string captured() {
    capture_close();
    return dir.read("capture.txt");
  }

  // Runs body on the modelled PC; it must return on its own.
  static void run(const std::function<void()>& body) {
    pctest::RunResult r = pctest::run(body, nullptr, 1000);
    ASSERT_FALSE(r.stopped) << "the body waited for something that never came";
  }

  TempDir dir;
};

#endif
