// Buffered file streams over DOS handles (INT 21h), in the DOS text and
// binary conventions of platform.h, and the attributes of a name.
#include <stdint.h>
#include <string.h>

#include "platform/dos/real_mode.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t FILE_BUFFER_SIZE = 512;
constexpr int END = -1;
constexpr int CTRL_Z = 0x1A;
constexpr uint16_t IOCTL_IS_DEVICE = 0x80;

}  // namespace

// A stream reads or writes, never both: the program opens its files for one
// of the two ("r", "w", "rb", "wb"; "a" appends).
struct DosFile {
  uint16_t handle;
  uint8_t in_use;
  uint8_t text;
  uint8_t writing;
  uint8_t ended;   // a Ctrl-Z was read: the file ends there
  uint8_t failed;  // a write failed (a full disk): the stream takes no more
  int pushed_back;  // one character from dos_ungetc
  int peeked;       // the character after a CR, read to look for LF
  uint16_t start;   // the unread bytes of buffer, or the unwritten ones
  uint16_t count;
  uint8_t buffer[FILE_BUFFER_SIZE];
};

namespace {

// The program holds at most a file to load, a script, a file to send and a
// capture file at once.
constexpr uint8_t FILE_POOL_SIZE = 5;
DosFile pool[FILE_POOL_SIZE];

bool valid(const DosFile* file) { return file != 0 && file >= pool && file < pool + FILE_POOL_SIZE && file->in_use; }

// The mode's kind ('r', 'w' or 'a') and whether it is text; "+" is not
// taken.
bool parse_mode(const char* mode, char* kind, uint8_t* text) {
  if (mode == 0) return false;
  *kind = mode[0];
  if (*kind != 'r' && *kind != 'w' && *kind != 'a') return false;
  if (strchr(mode + 1, '+') != 0) return false;
  *text = strchr(mode + 1, 'b') == 0;
  return true;
}

// Function 3Dh (open) or 3Ch (create, truncating): the handle, or -1.
long open_handle(const char* name, char kind) {
  dos::Registers r;
  r.dx = dos::offset_of(name);
  if (kind == 'r') {
    r.ax = 0x3D00;
  } else if (kind == 'a') {
    r.ax = 0x3D01;
    if (dos::dos_call(r)) {  // not there yet: made
      r = dos::Registers();
      r.ax = 0x3C00;
      r.dx = dos::offset_of(name);
    } else {
      uint16_t handle = r.ax;
      r = dos::Registers();
      r.ax = 0x4202;  // to the end
      r.bx = handle;
      dos::dos_call(r);
      return handle;
    }
  } else {
    r.ax = 0x3C00;
  }
  if (dos::dos_call(r)) return -1;
  return r.ax;
}

void close_handle(uint16_t handle) {
  dos::Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  dos::dos_call(r);
}

// Function 4400h: bit 7 of DX is set for a character device (CON, NUL, a
// printer), which a file of the program must not be: a device never ends.
bool is_device(uint16_t handle) {
  dos::Registers r;
  r.ax = 0x4400;
  r.bx = handle;
  if (dos::dos_call(r)) return true;
  return (r.dx & IOCTL_IS_DEVICE) != 0;
}

// Functions 3Fh and 40h: the bytes moved, or -1.
long transfer(uint8_t function, uint16_t handle, void* data, uint16_t count) {
  dos::Registers r;
  r.ax = uint16_t(function << 8);
  r.bx = handle;
  r.cx = count;
  r.dx = dos::offset_of(data);
  if (dos::dos_call(r)) return -1;
  return r.ax;
}

int next_byte(DosFile* file) {
  if (file->count == 0) {
    if (file->writing || file->failed) return END;
    long n = transfer(0x3F, file->handle, file->buffer, FILE_BUFFER_SIZE);
    if (n <= 0) return END;
    file->start = 0;
    file->count = uint16_t(n);
  }
  file->count--;
  return file->buffer[file->start++];
}

int text_getc(DosFile* file) {
  if (file->ended) return END;
  int c;
  if (file->peeked >= 0) {
    c = file->peeked;
    file->peeked = -1;
  } else {
    c = next_byte(file);
  }
  if (c == CTRL_Z) {
    file->ended = 1;
    return END;
  }
  if (c == '\r') {
    int next = next_byte(file);
    if (next == '\n') return '\n';
    file->peeked = next;
  }
  return c;
}

int stream_getc(DosFile* file) {
  if (file->pushed_back >= 0) {
    int c = file->pushed_back;
    file->pushed_back = -1;
    return c;
  }
  return file->text ? text_getc(file) : next_byte(file);
}

bool flush(DosFile* file) {
  if (file->count == 0) return !file->failed;
  long n = transfer(0x40, file->handle, file->buffer, file->count);
  bool done = n == long(file->count);
  if (!done) file->failed = 1;
  file->count = 0;
  return done;
}

bool put_byte(DosFile* file, uint8_t byte) {
  if (file->failed) return false;
  if (file->count == FILE_BUFFER_SIZE && !flush(file)) return false;
  file->buffer[file->count++] = byte;
  return true;
}

int close_stream(DosFile* file) {
  bool flushed = !file->writing || flush(file);
  close_handle(file->handle);
  file->in_use = 0;
  return flushed ? 0 : END;
}

}  // namespace

DosFile* dos_open(const char* name, const char* mode) {
  char kind = 0;
  uint8_t text = 0;
  if (name == 0 || name[0] == 0 || !parse_mode(mode, &kind, &text)) return 0;
  DosFile* slot = 0;
  for (DosFile& file : pool) {
    if (!file.in_use) {
      slot = &file;
      break;
    }
  }
  if (slot == 0) return 0;
  long handle = open_handle(name, kind);
  if (handle < 0) return 0;
  if (is_device(uint16_t(handle))) {
    close_handle(uint16_t(handle));
    return 0;
  }
  slot->handle = uint16_t(handle);
  slot->in_use = 1;
  slot->text = text;
  slot->writing = kind != 'r';
  slot->ended = 0;
  slot->failed = 0;
  slot->pushed_back = -1;
  slot->peeked = -1;
  slot->start = 0;
  slot->count = 0;
  return slot;
}

int dos_getc(DosFile* file) {
  if (!valid(file)) return END;
  return stream_getc(file);
}

int dos_ungetc(int c, DosFile* file) {
  if (!valid(file) || c < 0 || file->pushed_back >= 0) return END;
  file->pushed_back = c & 0xFF;
  return file->pushed_back;
}

char* dos_gets(char* buffer, int size, DosFile* file) {
  if (buffer == 0 || size <= 0 || !valid(file)) return 0;
  int length = 0;
  while (length < size - 1) {
    int c = stream_getc(file);
    if (c < 0) break;
    buffer[length++] = char(c);
    if (c == '\n') break;
  }
  if (length == 0 && size > 1) return 0;
  buffer[length] = 0;
  return buffer;
}

size_t dos_write(const void* data, size_t count, DosFile* file) {
  if (!valid(file) || data == 0 || !file->writing) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  for (; done < count; done++) {
    if (file->text && bytes[done] == '\n' && !put_byte(file, '\r')) break;
    if (!put_byte(file, bytes[done])) break;
  }
  return done;
}

int dos_close(DosFile* file) {
  if (!valid(file)) return END;
  return close_stream(file);
}

// Function 4300h: the attribute word in CX.
uint8_t file_attributes(const char* name, uint16_t* attributes) {
  dos::Registers r;
  r.ax = 0x4300;
  r.dx = dos::offset_of(name);
  if (dos::dos_call(r)) return 0;
  if (attributes != 0) *attributes = r.cx;
  return 1;
}

namespace dos {

void files_close_all() {
  for (DosFile& file : pool) {
    if (file.in_use) close_stream(&file);
  }
}

}  // namespace dos
