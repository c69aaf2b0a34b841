// The keyboard through the BIOS keyboard services: raw keystrokes, their
// translation into key codes, the keys the output's watch keeps for later,
// and the break record that the Ctrl-C hook and that watch keep.
#include "console/keyboard.h"

#include "console/keyboard_table.h"
#include "platform/platform.h"

volatile uint8_t break_flag;

namespace {

constexpr uint8_t CTRL_C = 3;
constexpr uint8_t BREAK_VECTOR = 0x23;

// Shift-flag bits: Ctrl held (bit 2) and Scroll Lock on (bit 4).
constexpr uint8_t SHIFT_CTRL = 0x04;
constexpr uint8_t SHIFT_CTRL_SCROLL = 0x14;

InterruptHandler saved_break_vector;
uint8_t break_installed;

// Keys the output's watch took while text was drawn, oldest first, each
// with the shift flags of its moment. The key reads take them before the
// BIOS buffer, so a typed key is never lost and keeps its place.
struct KeptKey {
  uint16_t keystroke;
  uint8_t shift_flags;
};
constexpr uint8_t KEPT_KEYS_SIZE = 16;
KeptKey kept_keys[KEPT_KEYS_SIZE];
uint8_t kept_head;
uint8_t kept_count;

KeptKey take_kept_key() {
  KeptKey key = kept_keys[kept_head];
  kept_head = uint8_t((kept_head + 1) % KEPT_KEYS_SIZE);
  kept_count--;
  return key;
}

// The code of an extended key (character code 0) by its scan code; 0 for a
// key the table does not list.
uint16_t extended_key_code(uint8_t scan_code, uint16_t ctrl_bit) {
  for (uint8_t i = 0; key_table[i].scan_code != KEY_TABLE_END; i++) {
    if (uint8_t(key_table[i].scan_code) == scan_code) return uint16_t(key_table[i].key_code | ctrl_bit);
  }
  return 0;
}

}  // namespace

[[gnu::hot]] uint16_t key_get() {
  if (break_flag) {
    break_flag = 0;
    return CTRL_C;
  }
  uint16_t keystroke;
  uint8_t flags;
  if (kept_count > 0) {
    KeptKey kept = take_kept_key();
    keystroke = kept.keystroke;
    flags = kept.shift_flags;
  } else {
    keystroke = bios_key_read();
    // The flags as they are now, after the key: good enough for Ctrl,
    // which is still held while its combination is read.
    flags = bios_key_shift_flags();
  }
  uint8_t character = uint8_t(keystroke);
  if (character != 0) return character;
  uint16_t ctrl_bit = (flags & SHIFT_CTRL_SCROLL) == SHIFT_CTRL ? CTRL_BIT : 0;
  return extended_key_code(uint8_t(keystroke >> 8), ctrl_bit);
}

[[gnu::hot]] uint16_t key_pressed() {
  if (break_flag || kept_count > 0) return 1;
  uint16_t keystroke;
  return bios_key_status(&keystroke) ? 1 : 0;
}

uint16_t key_read() {
  // A pending break reads as Ctrl-C and stays pending for key_get.
  if (break_flag) return CTRL_C;
  if (kept_count > 0) return take_kept_key().keystroke;
  return bios_key_read();
}

void key_watch() {
  // While a break is pending nothing is taken; with the kept keys full the
  // rest wait in the BIOS buffer.
  if (break_flag || kept_count == KEPT_KEYS_SIZE) return;
  uint16_t keystroke;
  if (!bios_key_status(&keystroke)) return;
  keystroke = bios_key_read();
  if (uint8_t(keystroke) == CTRL_C) {
    break_flag = 1;
    return;
  }
  KeptKey& kept = kept_keys[(kept_head + kept_count) % KEPT_KEYS_SIZE];
  kept.keystroke = keystroke;
  kept.shift_flags = bios_key_shift_flags();
  kept_count++;
}

void break_handler() {
  break_flag = 1;
}

void break_install() {
  saved_break_vector = get_vector(BREAK_VECTOR);
  set_vector(BREAK_VECTOR, break_handler);
  break_installed = 1;
}

void break_restore() {
  // Without a hook there is nothing to put back; the vector stays the
  // system's own.
  if (!break_installed) return;
  set_vector(BREAK_VECTOR, saved_break_vector);
  break_installed = 0;
}

void keyboard_load_defaults() {
  break_flag = 0;
  saved_break_vector = 0;
  break_installed = 0;
  kept_head = 0;
  kept_count = 0;
}
