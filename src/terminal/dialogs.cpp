// The hot-key dialogs in the top three rows, and leaving the program.
// A dialog saves the terminal's cursor first and restores it last; nothing
// it shows reaches the capture file.
#include "terminal/dialogs.h"

#include "console/keyboard.h"
#include "console/line_input.h"
#include "console/output.h"
#include "loader/errors.h"
#include "platform/platform.h"
#include "serial/line.h"
#include "serial/receive.h"
#include "shared/shared.h"
#include "terminal/script.h"
#include "terminal/terminal.h"

// Runs each dialog from prompt to result within one call: the top rows are cleared, the question
// stands on row 1, and an error goes to row 2. All three dialogs return at once while a script
// runs. File names pass through one shared buffer, and capture_on is 0 while questions are shown,
// even with capture_file open.
static constexpr uint16_t NAME_FIELD_SIZE = 128;
static char name_field[NAME_FIELD_SIZE];

static void open_dialog_area() {
  save_cursor();
  cursor_to(0, 0);
  clear_to_eol();
  cursor_to(1, 0);
  clear_to_eol();
  cursor_to(2, 0);
  clear_to_eol();
  cursor_to(1, 0);
}

static void show_error(ErrorCode code) {
  cursor_to(2, 0);
  clear_to_eol();
  report_error(code);
}

// The answer sits on the prompt's final N; only y or Y is a yes.
static uint8_t read_yes_no(uint8_t answer_column) {
  cursor_to(1, answer_column);
  uint8_t key = uint8_t(key_get() & 0xFF);
  con_printf("%c\n", key);
  return key == 'y' || key == 'Y';
}

// Also while a script runs: it is the one way out of a long script from
// the keyboard, and a no lets the script go on where it was.
void exit_dialog() {
  uint8_t kept = capture_on;
  capture_on = 0;
  open_dialog_area();
  con_printf("EXIT TARVIK (Y/N) ? N");
  if (read_yes_no(20)) {
    restore_cursor();
    con_printf("\n");
    leave_program();
  }
  restore_cursor();
  capture_on = kept;
}

void send_file_dialog() {
  if (script_active) return;
  uint8_t kept = capture_on;
  capture_on = 0;
  open_dialog_area();
  con_printf("Input File: ");
  if (con_read_line(name_field, NAME_FIELD_SIZE) != 0) {
    DosFile* file = dos_open(name_field, "r");
    if (file == 0) {
      show_error(1);
    } else {
      send_file_start(file);
    }
  }
  restore_cursor();
  capture_on = kept;
}

// What the capture dialog does with an existing name, by its attribute word.
enum NameAction : uint8_t { NAME_ASK, NAME_READ_ONLY, NAME_DIRECTORY, NAME_OPEN };
struct AttributeRow {
  uint16_t word;
  uint8_t action;
};
static constexpr uint16_t ATTRIBUTE_END = 0xFFFF;
static constexpr AttributeRow attribute_rows[] = {
    {0x00, NAME_ASK},       {0x20, NAME_ASK},  {0x01, NAME_READ_ONLY},
    {0x10, NAME_DIRECTORY}, {ATTRIBUTE_END, NAME_OPEN},
};

// Compares the whole word, not single bits: 0x20 stops at the second row and asks. The end row
// answers for every unlisted word, so it must stay last.
static uint8_t name_action(uint16_t word) {
  const AttributeRow* row = attribute_rows;
  while (row->word != ATTRIBUTE_END && row->word != word) ++row;
  return row->action;
}

static void start_capture() {
  DosFile* file = dos_open(name_field, "w");
  if (file == 0) {
    show_error(3);
    return;
  }
  // The flag goes up only once there is a file; a failed open changes neither.
  capture_file = file;
  capture_on = 1;
}

static void ask_for_capture_file() {
  con_printf("Output File: ");
  if (con_read_line(name_field, NAME_FIELD_SIZE) == 0) return;
  uint16_t word = 0;
  if (file_attributes(name_field, &word)) {
    switch (name_action(word)) {
      case NAME_READ_ONLY:
        show_error(5);
        return;
      case NAME_DIRECTORY:
        show_error(6);
        return;
      case NAME_ASK:
        cursor_to(1, 0);
        clear_to_eol();
        con_printf("Overwrite existing file (Y/N) ? N");
        if (!read_yes_no(32)) return;
        break;
      default:
        break;
    }
  }
  start_capture();
}

void capture_dialog() {
  if (script_active) return;
  open_dialog_area();
  if (!capture_on) {
    ask_for_capture_file();
    restore_cursor();
    return;
  }
  // Reached only with capture_on at 1, so 1 is put back after the answer without a saved copy.
  capture_on = 0;
  con_printf("Quit output to file (Y/N) ? N");
  uint8_t yes = read_yes_no(28);
  capture_on = 1;
  if (yes) {
    dos_close(capture_file);
    capture_file = 0;
    capture_on = 0;
  }
  restore_cursor();
}

void leave_program() {
  break_restore();
  serial_put(XOFF);
  serial_remove();
  dos_exit(run_verdict());
}
