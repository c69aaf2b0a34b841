// The modelled PC as start-up leaves it before the boot: the screen taken
// over, COM1 open at 9600 baud, the receive interrupt and the Ctrl-C hook
// installed. Call it on a fresh PC (pctest::reset).
#ifndef TARVIK_TESTS_SUPPORT_STARTED_LINE_H
#define TARVIK_TESTS_SUPPORT_STARTED_LINE_H

#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "console/screen.h"
#include "serial/line.h"
#include "serial/receive.h"

inline void start_line_as_startup_does() {
  screen_init();
  ASSERT_EQ(select_port(), LINE_OK);
  ASSERT_EQ(serial_open(9600), LINE_OK);
  serial_install();
  break_install();
}

#endif
