// Capture switched on into a new text file, as the capture dialog opens it,
// and switched off again with the file closed, so its bytes can be read.
#ifndef TARVIK_TESTS_SUPPORT_CAPTURE_FILE_H
#define TARVIK_TESTS_SUPPORT_CAPTURE_FILE_H

#include <gtest/gtest.h>

#include <string>

#include "console/output.h"
#include "platform/platform.h"

inline void capture_into(const std::string& path) {
  capture_file = dos_open(path.c_str(), "w");
  ASSERT_NE(capture_file, nullptr);
  capture_on = 1;
}

inline void capture_close() {
  if (capture_file != nullptr) dos_close(capture_file);
  capture_file = nullptr;
  capture_on = 0;
}

#endif
