// Script files. Each line waits until the line has been quiet for its delay
// and then sends text, starts a file send, switches capture, or leaves.
#include "terminal/script.h"

#include <string.h>

#include "console/output.h"
#include "loader/errors.h"
#include "platform/platform.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "shared/shared.h"
#include "terminal/dialogs.h"
#include "terminal/script_wait.h"
#include "terminal/terminal.h"

uint8_t script_active = 0;
DosFile* script_file = 0;
char script_line[SCRIPT_LINE_SIZE];
char* script_pos = script_line;
uint16_t script_delay = 0;
uint8_t script_failed = 0;
uint8_t script_waiting = 0;

// Where the field after the command word starts (the file name of dnld and
// outp), and whether script_pos stands on a command word. Texts are exempt:
// a quoted text, or a word once its first character is sent, is never taken
// for a command.
static char* script_rest = script_line;
static uint8_t script_at_word = 0;
// When the current wait for a text began; received bytes do not restart it.
static uint16_t wait_tick = 0;

static constexpr uint16_t DELAY_FOREVER = 65535;
static constexpr uint8_t CR = 13;

void script_load_defaults() {
  script_active = 0;
  script_file = 0;
  script_line[0] = 0;
  script_pos = script_line;
  script_rest = script_line;
  script_at_word = 0;
  script_delay = 0;
  script_failed = 0;
  script_waiting = 0;
  wait_tick = 0;
  wait_load_defaults();
}

void script_clear_line() {
  script_line[0] = 0;
  script_pos = script_line;
  script_rest = script_line;
  script_at_word = 0;
}

// The next field of text at *cursor: delimiters skipped, the field cut at the
// next delimiter, *cursor moved past it. 0 when there is none.
static char* next_field(char** cursor, const char* delimiters) {
  char* p = *cursor;
  while (*p != 0 && strchr(delimiters, *p) != 0) ++p;
  if (*p == 0) {
    *cursor = p;
    return 0;
  }
  char* start = p;
  while (*p != 0 && strchr(delimiters, *p) == 0) ++p;
  if (*p != 0) *p++ = 0;
  *cursor = p;
  return start;
}

static void end_script() {
  if (script_file) dos_close(script_file);
  script_file = 0;
  script_active = 0;
  script_requested = 0;
  script_waiting = 0;
  wait_end();
  script_clear_line();
}

// The script cannot go on: it ends, and the run's status says why.
static void fail_script(uint8_t status) {
  end_script();
  script_failed = 1;
  run_failed(status);
  run_hopeless = 1;
}

// The delay: an unsigned decimal number after optional blanks, kept to 16
// bits as the DOS build's unsigned int keeps it. 0 when there is none;
// *end is where the number ends.
static uint8_t scan_delay(uint16_t* delay, char** end) {
  char* p = script_line;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return 0;
  uint16_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = uint16_t(value * 10 + (*p - '0'));
  *delay = value;
  *end = p;
  return 1;
}

// A wait for a text: "?" straight after the number (a delay is ended by a
// colon, a blank or a tab, so no valid line had it), then a text in double
// quotes (without the closing one, up to the line's end, its newline left
// out) or a word. The number is the time-out in ticks.
static void begin_wait(char* p) {
  while (*p == ':' || *p == ' ' || *p == '\t') ++p;
  char* start = p;
  if (*p == '"') {
    start = ++p;
    while (*p != 0 && *p != '"' && *p != '\n') ++p;
  } else {
    while (*p != 0 && strchr(": \t\n", *p) == 0) ++p;
  }
  script_clear_line();
  script_waiting = 1;
  wait_tick = tick_count();
  wait_begin(start, uint8_t(p - start));
}

void read_script_line() {
  uint16_t delay = 0;
  char* after_delay = script_line;
  if (dos_gets(script_line, SCRIPT_LINE_SIZE, script_file) == 0 || !scan_delay(&delay, &after_delay)) {
    end_script();
    return;
  }
  if (*after_delay == '?') {
    script_delay = delay;
    begin_wait(after_delay + 1);
    return;
  }
  // A delay that can never pass (a 16-bit interval is at most 65535) would
  // hold the terminal with the keyboard discarded for good: the script ends
  // at such a line and the user has the terminal again.
  script_delay = delay;
  if (script_delay == DELAY_FOREVER) {
    end_script();
    return;
  }
  static char copy[SCRIPT_LINE_SIZE];
  memcpy(copy, script_line, SCRIPT_LINE_SIZE);
  char* cursor = script_line;
  next_field(&cursor, ": \t");
  char* word = next_field(&cursor, ": \t\n");
  script_at_word = 0;
  if (word == 0) {
    script_clear_line();
  } else if (*word == '"') {
    memcpy(script_line, copy, SCRIPT_LINE_SIZE);
    script_pos = strchr(script_line, '"') + 1;
    script_rest = script_pos;
  } else {
    script_pos = word;
    script_rest = cursor;
    script_at_word = 1;
  }
}

static uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// The first four characters at text, compared with word ignoring case.
static uint8_t is_command(const char* text, const char* word) {
  for (int i = 0; i < 4; ++i) {
    if (upper(uint8_t(text[i])) != uint8_t(word[i])) return 0;
  }
  return 1;
}

static char* file_name_field() { return next_field(&script_rest, ":  \t\n"); }

static void script_download() {
  char* name = file_name_field();
  DosFile* file = name ? dos_open(name, "r") : 0;
  if (file == 0) {
    if (name) {
      report_missing_file(name);
    } else {
      report_error(1);  // a dnld without a name
    }
    // The script goes on, but the run did not do what it was written for.
    run_failed(EXIT_CONFIG);
  } else {
    send_file_start(file);
  }
  script_clear_line();
}

static void script_output() {
  char* name = file_name_field();
  if (capture_on) {
    dos_close(capture_file);
    capture_file = 0;
    capture_on = 0;
  } else {
    DosFile* file = name ? dos_open(name, "w") : 0;
    if (file == 0) {
      report_error(3);
      run_failed(EXIT_CONFIG);
    } else {
      capture_file = file;
      capture_on = 1;
    }
  }
  script_clear_line();
}

// A wait for a text: the next line once the text has come; the end of the
// script, with the run's status set, when it has not come in time. The
// delay that can never pass waits without a limit.
static void wait_step() {
  if (wait_found()) {
    script_waiting = 0;
    wait_end();
    script_tick = tick_count();
    read_script_line();
    return;
  }
  if (script_delay == DELAY_FOREVER || uint16_t(tick_count() - wait_tick) <= script_delay) return;
  con_printf("\n++++ ERROR: NO \"%s\" FROM TARGET WITHIN %u TICKS!\n", wait_text(), unsigned(script_delay));
  fail_script(EXIT_WAIT);
}

[[gnu::hot]] void script_step() {
  if (!script_requested) return;
  if (!script_active) {
    script_file = dos_open(script_path, "r");
    if (script_file == 0) {
      report_missing_file(script_path);
      fail_script(EXIT_CONFIG);
      return;
    }
    script_active = 1;
    script_tick = tick_count();
    read_script_line();
    if (!script_active) return;
  }
  if (script_waiting) {
    wait_step();
    return;
  }
  if (uint16_t(tick_count() - script_tick) <= script_delay) return;
  if (script_at_word) {
    if (is_command(script_pos, "EXIT")) leave_program();
    if (is_command(script_pos, "DNLD")) {
      script_download();
      return;
    }
    if (is_command(script_pos, "OUTP")) {
      script_output();
      return;
    }
  }
  uint8_t c = uint8_t(*script_pos);
  if (c == 0 || c == '"') {
    script_tick = tick_count();
    read_script_line();
    return;
  }
  if (c == 'r' || c == 'R') {
    c = CR;
    script_pos[1] = '"';
  }
  serial_put(c);
  wait_typed(c);
  ++script_pos;
  script_at_word = 0;
  script_tick = tick_count();
}
