// TYPER.COM: the DOS tests' hands and eyes inside DOSBox. Installed with a
// list of steps it stays resident and works through them at the timer's
// ticks (INT 08h), while the program under test runs: it waits for a text to show
// on the screen, types keys into the BIOS keyboard buffer, waits ticks and
// takes a copy of the screen. "TYPER D FILE" writes that copy (or, when
// none was taken, the screen as it is) to FILE: 4000 bytes of character
// and attribute, as in video memory.
//
// Steps, separated by blanks:
//   /TEXT  wait until the screen shows TEXT ("_" stands for a blank)
//   =TEXT  type TEXT, one key a tick ("_" types a blank)
//   Fn     the function key n (1 to 10);  CR  Enter;  ESC  Escape
//   Tn     wait n ticks;  S  copy the screen
// "TYPER @FILE" takes the steps from FILE (blanks and line ends between
// them): a command line holds at most 126 characters.
#include <stdint.h>

extern "C" {
void tick_entry();
extern uint16_t old_tick[2];
extern char __resident_end[];
void typer_main();
void typer_tick();
}

namespace {

constexpr uint16_t BIOS = 0x40;
constexpr uint16_t VIDEO = 0xB800;
constexpr uint16_t SCREEN_BYTES = 4000;
constexpr uint8_t MAX_STEPS = 40;
constexpr uint8_t TEXT_SIZE = 32;

enum Kind : uint8_t { WAIT, TYPE, KEY, DELAY, SNAP };

struct Step {
  Kind kind;
  uint16_t value;  // the key, or the ticks
  char text[TEXT_SIZE];
};

// The signature lets "TYPER D" find the resident copy through INT 08h.
const char SIGNATURE[8] = "TYPER-1";
Step steps[MAX_STEPS];
uint8_t step_count;
uint8_t step_at;
uint8_t text_at;
uint16_t waited;
uint8_t snapped;
uint8_t screen_copy[SCREEN_BYTES];

uint8_t far_read8(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0" : "=q"(value) : "r"(segment), "r"(uint32_t(offset)) : "memory");
  return value;
}
uint16_t far_read16(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0" : "=r"(value) : "r"(segment), "r"(uint32_t(offset)) : "memory");
  return value;
}
void far_write16(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%k2)" : : "r"(segment), "r"(value), "r"(uint32_t(offset)) : "memory");
}

uint16_t our_segment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// Into the BIOS buffer as a key press would put it; false when it is full.
bool push_key(uint16_t keystroke) {
  uint16_t start = far_read16(BIOS, 0x80);
  uint16_t end = far_read16(BIOS, 0x82);
  uint16_t head = far_read16(BIOS, 0x1A);
  uint16_t tail = far_read16(BIOS, 0x1C);
  uint16_t next = uint16_t(tail + 2);
  if (next >= end) next = start;
  if (next == head) return false;
  far_write16(BIOS, tail, keystroke);
  far_write16(BIOS, 0x1C, next);
  return true;
}

uint16_t key_of(char c) {
  if (c == '_') c = ' ';
  return uint8_t(c);
}

// The tick runs after the BIOS's timer handler has ended the interrupt,
// with interrupts enabled (typer_start.s), so the serial line's interrupt
// is served meanwhile; still, a wait looks at a few rows of the screen a
// tick, and the copy of the screen is one string move, to take little of
// the time of the program under test.
constexpr uint16_t CELLS_A_TICK = 240;
uint16_t scan_cell;

bool shows_at(const char* text, uint16_t length, uint16_t cell) {
  for (uint16_t i = 0; i < length; i++) {
    char wanted = text[i] == '_' ? ' ' : text[i];
    if (char(far_read8(VIDEO, uint16_t((cell + i) * 2))) != wanted) return false;
  }
  return true;
}

bool screen_shows(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) length++;
  for (uint16_t n = 0; n < CELLS_A_TICK; n++) {
    if (scan_cell + length > SCREEN_BYTES / 2) scan_cell = 0;
    if (shows_at(text, length, scan_cell++)) {
      scan_cell = 0;
      return true;
    }
  }
  return false;
}

void copy_screen(uint8_t* to) {
  asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\txorw %%si, %%si\n\trep movsw\n\tpopw %%ds"
               : "+D"(to)
               : "c"(uint16_t(SCREEN_BYTES / 2)), "r"(VIDEO)
               : "si", "memory");
}

bool same(const char* a, const char* b) {
  for (; *a != 0 && *a == *b; a++, b++) {
  }
  return *a == *b;
}

uint16_t number_of(const char* text) {
  uint16_t value = 0;
  for (; *text >= '0' && *text <= '9'; text++) value = uint16_t(value * 10 + (*text - '0'));
  return value;
}

void dos_print(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) length++;
  asm volatile("int $0x21" : : "a"(uint16_t(0x4000)), "b"(uint16_t(1)), "c"(length), "d"(uint16_t(uintptr_t(text)))
               : "memory", "cc");
}

[[noreturn]] void leave(uint8_t status) {
  asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | status)));
  for (;;) {
  }
}

// The words of the command tail, in place.
uint8_t split(char* tail, char** words, uint8_t most) {
  uint8_t count = 0;
  while (*tail != 0 && count < most) {
    while (*tail == ' ' || *tail == '\t') *tail++ = 0;
    if (*tail == 0) break;
    words[count++] = tail;
    while (*tail != 0 && *tail != ' ' && *tail != '\t') tail++;
  }
  return count;
}

void dump(const char* name) {
  uint16_t offset;
  uint16_t segment;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es" : "=b"(offset), "=r"(segment)
               : "a"(uint16_t(0x3508)) : "memory");
  (void)offset;
  bool resident = true;
  for (uint16_t i = 0; i < sizeof SIGNATURE; i++) {
    if (far_read8(segment, uint16_t(uintptr_t(&SIGNATURE[i]))) != uint8_t(SIGNATURE[i])) resident = false;
  }
  if (resident && far_read8(segment, uint16_t(uintptr_t(&snapped))) != 0) {
    for (uint16_t i = 0; i < SCREEN_BYTES; i++)
      screen_copy[i] = far_read8(segment, uint16_t(uintptr_t(&screen_copy[i])));
  } else {
    copy_screen(screen_copy);
  }
  uint16_t handle;
  bool failed;
  asm volatile("int $0x21" : "=a"(handle), "=@ccc"(failed) : "a"(uint16_t(0x3C00)), "c"(uint16_t(0)),
               "d"(uint16_t(uintptr_t(name))) : "memory");
  if (failed) leave(2);
  asm volatile("int $0x21" : : "a"(uint16_t(0x4000)), "b"(handle), "c"(SCREEN_BYTES),
               "d"(uint16_t(uintptr_t(screen_copy))) : "memory", "cc");
  asm volatile("int $0x21" : : "a"(uint16_t(0x3E00)), "b"(handle) : "memory", "cc");
  leave(0);
}

// The steps' file, read whole; line ends become blanks.
char step_text[1024];

char* read_steps(const char* name) {
  uint16_t handle;
  bool failed;
  asm volatile("int $0x21" : "=a"(handle), "=@ccc"(failed) : "a"(uint16_t(0x3D00)), "d"(uint16_t(uintptr_t(name)))
               : "memory");
  if (failed) {
    dos_print("TYPER: no such file of steps\r\n");
    leave(1);
  }
  uint16_t length;
  asm volatile("int $0x21" : "=a"(length) : "a"(uint16_t(0x3F00)), "b"(handle), "c"(uint16_t(sizeof step_text - 1)),
               "d"(uint16_t(uintptr_t(step_text))) : "memory", "cc");
  asm volatile("int $0x21" : : "a"(uint16_t(0x3E00)), "b"(handle) : "memory", "cc");
  if (length >= sizeof step_text) length = 0;
  step_text[length] = 0;
  for (uint16_t i = 0; i < length; i++) {
    if (step_text[i] == '\r' || step_text[i] == '\n') step_text[i] = ' ';
  }
  return step_text;
}

}  // namespace

void typer_main() {
  char tail[128];
  const volatile uint8_t* psp = reinterpret_cast<const volatile uint8_t*>(uintptr_t(0));
  uint8_t length = psp[0x80] < 127 ? psp[0x80] : 127;
  for (uint8_t i = 0; i < length; i++) tail[i] = char(psp[0x81 + i]);
  tail[length] = 0;
  char* words[MAX_STEPS];
  uint8_t count = split(tail, words, MAX_STEPS);
  if (count == 2 && same(words[0], "D")) dump(words[1]);
  if (count == 1 && words[0][0] == '@') count = split(read_steps(words[0] + 1), words, MAX_STEPS);
  for (uint8_t i = 0; i < count; i++) {
    const char* word = words[i];
    Step& step = steps[step_count++];
    step.kind = KEY;
    if (word[0] == '/' || word[0] == '=') {
      step.kind = word[0] == '/' ? WAIT : TYPE;
      uint8_t n = 0;
      for (word++; *word != 0 && n + 1 < TEXT_SIZE; word++) step.text[n++] = *word;
      step.text[n] = 0;
    } else if ((word[0] == 'F' || word[0] == 'f') && word[1] >= '1' && word[1] <= '9') {
      step.value = uint16_t((0x3A + number_of(word + 1)) << 8);
    } else if (same(word, "CR")) {
      step.value = 0x1C0D;
    } else if (same(word, "ESC")) {
      step.value = 0x011B;
    } else if (word[0] == 'T' || word[0] == 't') {
      step.kind = DELAY;
      step.value = number_of(word + 1);
    } else if (same(word, "S")) {
      step.kind = SNAP;
    } else {
      dos_print("TYPER: a step it does not know\r\n");
      leave(1);
    }
  }
  uint16_t offset;
  uint16_t segment;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es" : "=b"(offset), "=r"(segment)
               : "a"(uint16_t(0x3508)) : "memory");
  old_tick[0] = offset;
  old_tick[1] = segment;
  asm volatile("int $0x21" : : "a"(uint16_t(0x2508)), "d"(uint16_t(uintptr_t(&tick_entry))) : "memory", "cc");
  (void)our_segment;
  // Stay resident: function 31h with the paragraphs from the PSP on.
  uint16_t paragraphs = uint16_t((uintptr_t(__resident_end) + 15) / 16);
  asm volatile("int $0x21" : : "a"(uint16_t(0x3100)), "d"(paragraphs));
  for (;;) {
  }
}

void typer_tick() {
  if (step_at >= step_count) return;
  Step& step = steps[step_at];
  switch (step.kind) {
    case WAIT:
      if (screen_shows(step.text)) step_at++;
      break;
    case TYPE:
      if (step.text[text_at] == 0) {
        text_at = 0;
        step_at++;
      } else if (push_key(key_of(step.text[text_at]))) {
        text_at++;
      }
      break;
    case KEY:
      if (push_key(step.value)) step_at++;
      break;
    case DELAY:
      if (++waited >= step.value) {
        waited = 0;
        step_at++;
      }
      break;
    case SNAP:
      copy_screen(screen_copy);
      snapped = 1;
      step_at++;
      break;
  }
}
