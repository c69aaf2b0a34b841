// Console output: local text and received bytes go to the screen emulator,
// each LF preceded by CR, and are copied to the capture file while capture
// is on. The keyboard is watched before every byte: Ctrl-C acts at once,
// other keys are kept for the terminal's key turn.
#include "console/output.h"

#include <stdarg.h>
#include <stdio.h>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "shared/shared.h"

DosFile* capture_file;
uint8_t capture_on;

namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t ESC = 0x1B;
constexpr uint16_t FORMAT_BUFFER_SIZE = 256;
constexpr uint8_t LONGEST_CAPTURE_TEXT = 255;
constexpr ErrorCode ERROR_WRITING_FILE = 4;

void show(uint8_t byte) {
  key_watch();
  if (byte == LF) con_putc(CR);
  con_putc(byte);
}

void capture(const char* text) {
  if (capture_on && capture_file != 0) capture_write(capture_file, text);
}

}  // namespace

void con_printf(const char* format, ...) {
  // A longer text is cut at the buffer's end: the first 255 characters are
  // shown and captured, the rest is dropped.
  char text[FORMAT_BUFFER_SIZE];
  va_list arguments;
  va_start(arguments, format);
  int length = vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) text[0] = 0;

  for (const char* p = text; *p != 0; p++) show(uint8_t(*p));
  capture(text);
}

void con_echo(uint8_t byte) {
  show(byte);
  const char text[2] = {char(byte), 0};
  capture(text);
}

uint8_t capture_write(DosFile* file, const char* text) {
  uint8_t length = 0;
  while (length < LONGEST_CAPTURE_TEXT && text[length] != 0) length++;
  if (length == 0) return 0;
  if (dos_write(text, length, file) < length) {
    last_error = ERROR_WRITING_FILE;
    return 1;
  }
  return 0;
}

// The cursor sequences of the screen emulator, straight to it: never
// captured, no keyboard watch.
void save_cursor() {
  con_putc(ESC);
  con_putc('j');
}

void restore_cursor() {
  con_putc(ESC);
  con_putc('k');
}

void clear_to_eol() {
  con_putc(ESC);
  con_putc('K');
}

void cursor_to(uint8_t row, uint8_t column) {
  con_putc(ESC);
  con_putc('=');
  con_putc(uint8_t(row + 32));
  con_putc(uint8_t(column + 32));
}

void output_load_defaults() {
  capture_file = 0;
  capture_on = 0;
}
