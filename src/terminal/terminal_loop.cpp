// The terminal loop. Each turn does one thing, in this priority: a pending
// key, a received byte, or an idle step (the file being sent, then the
// script); a received byte goes ahead of a key that follows a key.
#include "terminal/terminal.h"

#include "console/keyboard.h"
#include "console/output.h"
#include "platform/platform.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "terminal/dialogs.h"
#include "shared/shared.h"
#include "terminal/script.h"
#include "terminal/script_wait.h"

DosFile* send_file = 0;
uint8_t send_active = 0;
uint8_t echo_seen = 0;
uint8_t awaiting_echo = 0;
int16_t last_file_char = FILE_CHAR_NONE;
uint16_t sent_tick = 0;
uint16_t script_tick = 0;
// After a key, a received byte that waits has its turn before the next
// key: a long paste would otherwise hold the screen (and, by XOFF, the
// target) until its last key had gone out.
static uint8_t key_went_last = 0;

static constexpr uint8_t NEWLINE = 10;
static constexpr uint16_t ECHO_LIMIT_TICKS = 30;

void terminal_load_defaults() {
  send_file = 0;
  send_active = 0;
  echo_seen = 0;
  awaiting_echo = 0;
  last_file_char = FILE_CHAR_NONE;
  sent_tick = 0;
  script_tick = 0;
  key_went_last = 0;
}

void send_file_start(DosFile* file) {
  if (send_active) send_file_stop();
  send_file = file;
  send_active = 1;
  // An XON or XOFF at the start of a file sends nothing but waits for an
  // echo; that wait counts from the start of this send.
  sent_tick = tick_count();
}

void send_file_stop() {
  if (send_file) dos_close(send_file);
  send_file = 0;
  send_active = 0;
  echo_seen = 0;
  awaiting_echo = 0;
}

// The hot keys and their dialogs, searched to the end entry.
struct HotKey {
  uint16_t code;
  void (*dialog)();
};
static constexpr HotKey hot_keys[] = {
    {0x131, exit_dialog},      {0x191, exit_dialog},    {0x132, send_file_dialog},
    {0x192, send_file_dialog}, {0x133, capture_dialog}, {0x193, capture_dialog},
    {0, 0},
};

// A hold set by an XOFF in a script's file would stop the script and every
// turn for good, with typed keys discarded: a typed XON still releases it.
static void release_hold_if_xon(uint8_t key) {
  if (key == XON) receive_held = 0;
}

bool is_exit_key(uint16_t code) {
  for (const HotKey* h = hot_keys; h->code != 0; ++h)
    if (h->code == code) return h->dialog == exit_dialog;
  return false;
}

uint16_t read_key() {
  while (send_active) {
    // A typed Ctrl-C, even behind other keys, ends the send as Ctrl-Break
    // does; the other keys are kept for their turn.
    key_watch();
    if (break_flag) {
      // The Ctrl-C ends the send; the flag stays for the next key turn.
      send_file_stop();
      return NEWLINE;
    }
    if (script_active) {
      // Keys are discarded while a script runs; taking file characters
      // here would lose them, so the file keeps its echo pacing. Only the
      // exit dialog opens.
      uint16_t code = key_get();
      if (is_exit_key(code)) {
        exit_dialog();
      } else {
        release_hold_if_xon(uint8_t(code & 0xFF));
      }
      return 0;
    }
    int c = dos_getc(send_file);
    if (c >= 0) return uint16_t(c);
    send_file_stop();
  }
  uint16_t code = key_get();
  for (const HotKey* h = hot_keys; h->code != 0; ++h) {
    if (h->code == code) {
      h->dialog();
      return 0;
    }
  }
  return code;
}

static void key_turn() {
  uint8_t key = uint8_t(read_key() & 0xFF);
  if (key == 0) return;
  if (script_active) {
    release_hold_if_xon(key);
    return;
  }
  if (key == XOFF) {
    receive_held = 1;
  } else if (key == XON) {
    receive_held = 0;
  } else {
    serial_put(key);
  }
}

static void receive_turn() {
  if (receive_held) return;
  uint8_t byte = serial_get();
  if (byte == XON) return;
  if (int16_t(byte) == last_file_char) echo_seen = 1;
  con_echo(byte);
  if (script_requested) wait_received(byte);
  script_tick = tick_count();
}

static void file_step() {
  if (echo_seen || !awaiting_echo) {
    int c = dos_getc(send_file);
    last_file_char = c < 0 ? FILE_CHAR_NONE : int16_t(c);
    awaiting_echo = c != NEWLINE;
    if (c < 0) {
      send_file_stop();
      return;
    }
    if (c == NEWLINE) return;
    if (c == XOFF) {
      receive_held = 1;
    } else if (c == XON) {
      receive_held = 0;
    } else {
      serial_put(uint8_t(c));
      if (script_requested) wait_typed(uint8_t(c));
      sent_tick = tick_count();
      echo_seen = 0;
    }
    return;
  }
  if (uint16_t(tick_count() - sent_tick) > ECHO_LIMIT_TICKS) {
    send_file_stop();
    last_file_char = FILE_CHAR_NONE;
    con_printf("\n++++ ERROR: NO RESPONSE FROM TARGET!\n");
  }
}

static void idle_turn() {
  if (send_active) file_step();
  script_step();
}

[[gnu::hot]] void terminal_turn() {
  if (key_pressed() && !(key_went_last && serial_pump())) {
    key_turn();
    key_went_last = 1;
  } else if (serial_pump()) {
    receive_turn();
    key_went_last = 0;
  } else {
    idle_turn();
    key_went_last = 0;
  }
}

// The loop and the turns it takes are hot code, placed beside the platform's
// own calls on a key's and a byte's way; left to be inlined, the loop would
// lie inside the start-up code that calls it once.
[[gnu::hot, gnu::noinline]] void terminal_loop() {
  for (;;) terminal_turn();
}
