/*
 * Recognises a flash utilities' image in target memory and plays the program itself as a state
 * machine fed one byte at a time. take() routes each byte by the current mode: line mode edits a
 * line and, at CR, looks up its first word in the command table, while key and flood modes treat
 * bytes their own way. Replies are only queued, so nothing here waits for the line. A command that
 * changes the mode must prompt when it ends; run_line prompts after the others. start() has to
 * come first, because a stopped program drops its input.
 */
#include "flash_utilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_images.h"

namespace board {

namespace {

constexpr uint8_t CTRL_C = 0x03;
constexpr uint8_t BACKSPACE = 0x08;
constexpr uint8_t TAB = 0x09;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t DEL = 0x7F;
constexpr uint8_t BEL = 0x07;

constexpr char NEWLINE[] = "\r\n";
// Refilling goes on until at least this many bytes wait. A flood line with a six-digit number is
// 63 bytes, so an empty queue gets two lines, 126 bytes.
constexpr size_t FLOOD_QUEUE_LOW = 64;
constexpr size_t MEM_LIMIT = 256;

struct Command {
  const char* name;
  void (FlashUtilities::*run)(const std::string& argument);
  const char* help;
};

// Searched in order up to the end entry; an exact name wins over a prefix.
constexpr Command COMMANDS[] = {
    {"help", &FlashUtilities::help, "help            this list"},
    {"dir", &FlashUtilities::dir, "dir             the lines in flash"},
    {"erase", &FlashUtilities::erase, "erase           empty the flash"},
    {"write", &FlashUtilities::write, "write <text>    store a line in flash"},
    {"put", &FlashUtilities::write, "put <text>      the same as write"},
    {"read", &FlashUtilities::read, "read            show the lines in flash"},
    {"keys", &FlashUtilities::keys, "keys            show each key's code until Esc"},
    {"draw", &FlashUtilities::draw, "draw            a screen test picture"},
    {"flood", &FlashUtilities::flood, "flood <n>       send n bytes of numbered lines"},
    {"mem", &FlashUtilities::mem, "mem <addr> [n]  show target memory"},
    {nullptr, nullptr, nullptr},
};

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The command a word names: its exact name, or the one command the word
// is a prefix of. Null for none or more than one.
const Command* find_command(const std::string& word) {
  // Table entries are counted, not handlers: "d" fits dir and draw and gives null, while "di"
  // gives dir. A longer word such as "dirs" fits nothing, because the comparison runs over the
  // word's own length.
  const Command* by_prefix = nullptr;
  int prefix_matches = 0;
  for (const Command* c = COMMANDS; c->name; c++) {
    if (word == c->name) return c;
    if (std::strncmp(c->name, word.c_str(), word.size()) == 0) {
      by_prefix = c;
      prefix_matches++;
    }
  }
  return prefix_matches == 1 ? by_prefix : nullptr;
}

// The parameters are unsigned long so that size_t and narrower values are converted to what %lu
// and %lX expect; surplus ones are ignored. A result over 95 characters is cut off.
std::string formatted(const char* format, unsigned long a, unsigned long b = 0, unsigned long c = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Cursor address: ESC = row column, each sent as value + 32.
std::string at(int row, int column) {
  // The offset lifts both bytes out of the control code range: at(2, 4) sends 34 and 36 after the
  // equals sign.
  return std::string{char(ESC), '=', char(row + 32), char(column + 32)};
}

std::string esc(char c) { return std::string{char(ESC), c}; }

// The whole text must be a number. A leading minus is refused by hand, since strtoull would accept
// it and wrap the value; a number too large becomes the maximum. Base 0 reads "0x20" as 32 and
// "020" as 16.
bool parse_number(const std::string& text, int base, unsigned long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtoull(text.c_str(), &end, base);
  return *end == 0 && text[0] != '-';
}

}  // namespace

bool find_utilities(const TargetMemory& memory, uint32_t address, std::string* greeting,
                    std::string* prompt) {
  for (size_t i = 0; i < UTILITIES_SIGNATURE_SIZE; i++)
    if (memory.read(address + uint32_t(i)) != uint8_t(UTILITIES_SIGNATURE[i])) return false;
  // Stored low byte first: 0x70 then 0x17 make 0x1770, which is 6000.
  uint32_t size = memory.read(address + UTILITIES_SIZE_OFFSET) |
                  uint32_t(memory.read(address + UTILITIES_SIZE_OFFSET + 1)) << 8;
  if (size <= UTILITIES_TEXT_OFFSET || memory.read(address + UTILITIES_VERSION_OFFSET) != UTILITIES_VERSION)
    return false;
  uint8_t sum = 0;
  // The bytes of the whole image, header included, must add up to 0 modulo 256.
  for (uint32_t i = 0; i < size; i++) sum = uint8_t(sum + memory.read(address + i));
  if (sum != 0) return false;

  // The greeting and the prompt, each ended by a zero inside the image.
  std::string texts[2];
  // The index runs on from the first text into the second, past the zero between them. Reaching
  // the image's end before a zero refuses it, and the outputs are written only once both texts are
  // complete.
  uint32_t i = UTILITIES_TEXT_OFFSET;
  for (std::string& text : texts) {
    for (;; i++) {
      if (i >= size) return false;
      uint8_t c = memory.read(address + i);
      if (c == 0) break;
      text += char(c);
    }
    i++;
  }
  *greeting = texts[0];
  *prompt = texts[1];
  return true;
}

void FlashUtilities::start(const std::string& greeting, const std::string& prompt) {
  prompt_ = prompt;
  // A restart must not inherit a half-typed line from the run before.
  line_.clear();
  line_too_long_ = false;
  mode_ = Mode::line;
  print(NEWLINE);
  print(greeting);
  print(NEWLINE);
  // The parameter hides the method of the same name, hence this->.
  this->prompt();
}

void FlashUtilities::prompt() {
  mode_ = Mode::line;
  print(prompt_);
}

void FlashUtilities::take(uint8_t byte) {
  switch (mode_) {
    case Mode::line:
      return take_line_byte(byte);
    case Mode::keys:
      return take_key(byte);
    case Mode::flood:
      return take_during_flood(byte);
    case Mode::stopped:
      return;
  }
}

// Line editing: every byte comes back as it was sent, so that a sender
// paced by the echo always sees its own byte first.
void FlashUtilities::take_line_byte(uint8_t byte) {
  if (byte == CR) {
    print(NEWLINE);
    return run_line();
  }
  if (byte == LF) return;  // a CR ends the line; LF after it adds nothing
  if (byte == BACKSPACE || byte == DEL) {
    if (line_.empty()) return out_.put(BEL);
    line_.pop_back();
    // Steps back, overwrites the character with a space and steps back again.
    return print("\b \b");
  }
  if (byte == CTRL_C) {
    print("^C");
    print(NEWLINE);
    line_.clear();
    line_too_long_ = false;
    return prompt();
  }
  out_.put(byte);
  if (byte < 0x20 && byte != TAB) return;  // shown, not kept
  // From the 201st character on, input is echoed but not stored, and the flag makes run_line
  // refuse the whole line instead of running a shortened one.
  if (line_.size() >= LINE_LIMIT) {
    line_too_long_ = true;
    return;
  }
  line_ += char(byte == TAB ? ' ' : byte);
}

void FlashUtilities::run_line() {
  // The line is copied and cleared before anything runs, so every return below leaves a fresh line
  // for the next input.
  std::string line = line_;
  bool too_long = line_too_long_;
  line_.clear();
  line_too_long_ = false;
  if (too_long) {
    print(formatted("LINE TOO LONG (MORE THAN %lu CHARACTERS), IGNORED", LINE_LIMIT));
    print(NEWLINE);
    return prompt();
  }
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return prompt();
  size_t end = line.find(' ', start);
  // Only the command word is lowered: "  WRITE  Hello World" gives the word "write" and the
  // argument "Hello World", its case kept.
  std::string word = lower(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
  std::string argument;
  if (end != std::string::npos) {
    size_t from = line.find_first_not_of(' ', end);
    if (from != std::string::npos) argument = line.substr(from);
  }
  const Command* command = find_command(word);
  if (!command) {
    print("UNKNOWN COMMAND: " + word + " (help lists the commands)");
    print(NEWLINE);
    return prompt();
  }
  (this->*command->run)(argument);
  // keys and flood have switched the mode by now and prompt when they end; a prompt here would
  // appear in the middle of their work.
  if (mode_ == Mode::line) prompt();
}

void FlashUtilities::help(const std::string&) {
  for (const Command* c = COMMANDS; c->name; c++) {
    print(c->help);
    print(NEWLINE);
  }
}

void FlashUtilities::dir(const std::string&) {
  const SimulatedFlash& flash = memory_.flash;
  print(formatted("FLASH: %lu LINES, %lu OF %lu BYTES USED", flash.lines().size(), flash.used(),
                  SimulatedFlash::CAPACITY));
  print(NEWLINE);
  unsigned long number = 1;
  for (const std::string& line : flash.lines()) {
    // Only the preview is cut; the size printed beside it is the full line's.
    std::string preview = line.substr(0, 40);
    print(formatted("%4lu %5lu  ", number++, line.size()) + preview + NEWLINE);
  }
}

void FlashUtilities::erase(const std::string&) {
  memory_.flash.erase();
  flash_changed = true;
  print("FLASH ERASED");
  print(NEWLINE);
}

void FlashUtilities::write(const std::string& argument) {
  if (!memory_.flash.append(argument)) {
    print("FLASH FULL, NOTHING WRITTEN");
  } else {
    flash_changed = true;
    // The line just appended is the last one, so the line count is also its number.
    print(formatted("WRITTEN: LINE %lu, %lu BYTES", memory_.flash.lines().size(), argument.size()));
  }
  print(NEWLINE);
}

void FlashUtilities::read(const std::string&) {
  for (const std::string& line : memory_.flash.lines()) print(line + NEWLINE);
  print(formatted("END OF FLASH (%lu LINES)", memory_.flash.lines().size()));
  print(NEWLINE);
}

void FlashUtilities::keys(const std::string&) {
  print("PRESS KEYS, ESC ENDS");
  print(NEWLINE);
  mode_ = Mode::keys;
}

void FlashUtilities::take_key(uint8_t byte) {
  print(formatted("KEY %02lX", byte));
  print(NEWLINE);
  // Esc has already been shown as KEY 1B at this point. Ctrl-C does not end this mode; it is shown
  // as KEY 03.
  if (byte != ESC) return;
  print("END OF KEYS");
  print(NEWLINE);
  prompt();
}

// A picture that uses each part of the screen control set once: clear
// screen, cursor address, reverse, underline, intensity and line drawing
// with the PC's box characters.
void FlashUtilities::draw(const std::string&) {
  constexpr int top = 2, bottom = 12, left = 4, right = 60;
  std::string p = esc('E');
  p += at(0, left) + "TARVIK SIM BOARD SCREEN TEST";
  // The corners stand in columns 4 and 60, so 60 - 4 - 1 = 55 bars fill columns 5 to 59.
  p += at(top, left) + char(0xC9) + std::string(right - left - 1, char(0xCD)) + char(0xBB);
  for (int row = top + 1; row < bottom; row++) {
    p += at(row, left) + char(0xBA);
    p += at(row, right) + char(0xBA);
  }
  p += at(bottom, left) + char(0xC8) + std::string(right - left - 1, char(0xCD)) + char(0xBC);
  p += at(top + 2, left + 3) + "NORMAL TEXT";
  p += at(top + 3, left + 3) + esc('p') + "REVERSE VIDEO" + esc('q');
  p += at(top + 4, left + 3) + esc('0') + "UNDERLINED" + esc('1');
  p += at(top + 5, left + 3) + esc('(') + "BRIGHT" + esc(')');
  p += at(top + 6, left + 3) + esc('p') + esc('0') + esc('(') + "ALL THREE" + esc(')') + esc('1') + esc('q');
  p += at(top + 8, left + 3) + std::string(40, char(0xC4));
  // Parks the cursor in row 14, below the frame, where run_line's prompt then appears.
  p += at(bottom + 2, 0);
  print(p);
}

void FlashUtilities::flood(const std::string& argument) {
  unsigned long long count = 0;
  if (!parse_number(argument, 10, &count)) {
    print("USAGE: flood <bytes>");
    print(NEWLINE);
    return;
  }
  // A count of 0 is valid: the next refill finds nothing left to send and goes straight to the
  // prompt.
  flood_left_ = count;
  flood_line_ = 0;
  flood_at_line_start_ = true;
  mode_ = Mode::flood;  // the board asks for the lines as it sends
}

void FlashUtilities::refill() {
  if (mode_ != Mode::flood) return;
  while (out_.size() < FLOOD_QUEUE_LOW && flood_left_ > 0) {
    std::string line = formatted("%06lu THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789", ++flood_line_);
    line += NEWLINE;
    // The count includes line ends. For "flood 100" the first line takes 63 bytes and the second
    // is cut to 37; the cut clears flood_at_line_start_, so end_flood adds a line end beyond the
    // count.
    size_t n = flood_left_ < line.size() ? size_t(flood_left_) : line.size();
    print(line.substr(0, n));
    flood_left_ -= n;
    flood_at_line_start_ = n == line.size();
  }
  // The prompt is queued behind the last line, and leaving flood mode makes further calls return
  // at once.
  if (flood_left_ == 0) end_flood();
}

void FlashUtilities::end_flood() {
  if (!flood_at_line_start_) print(NEWLINE);
  flood_at_line_start_ = true;
  prompt();
}

// While flooding, input is not read, except to stop it.
void FlashUtilities::take_during_flood(uint8_t byte) {
  if (byte != CTRL_C && byte != ESC) return;
  flood_left_ = 0;
  print(NEWLINE);
  print("FLOOD STOPPED");
  // The message has no line end yet; false here makes end_flood add it.
  flood_at_line_start_ = false;
  end_flood();
}

void FlashUtilities::mem(const std::string& argument) {
  std::string first = argument.substr(0, argument.find(' '));
  // Without a second word this stays empty and the count keeps its default of 64.
  std::string rest = argument.size() > first.size() ? argument.substr(first.size() + 1) : "";
  unsigned long long address = 0, count = 64;
  if (!parse_number(first, 16, &address) || (!rest.empty() && !parse_number(rest, 0, &count))) {
    print("USAGE: mem <hex address> [count]");
    print(NEWLINE);
    return;
  }
  // Bounds what one command puts in the queue to 16 rows of 16 bytes.
  if (count > MEM_LIMIT) count = MEM_LIMIT;
  // For "mem 1000 20" the address is hex and the count decimal: one row of 16 bytes at 001000,
  // then one of 4 at 001010.
  for (unsigned long long row = 0; row < count; row += 16) {
    uint32_t a = uint32_t(address + row) & ADDRESS_MASK;
    std::string text = formatted("%06lX ", a);
    for (unsigned long long i = row; i < count && i < row + 16; i++)
      text += formatted(" %02lX", memory_.ram.read(uint32_t(address + i)));
    print(text + NEWLINE);
  }
}

}  // namespace board
