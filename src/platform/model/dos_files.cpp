// DOS buffered file streams over the host's byte streams, from a fixed pool.
// Text mode does what DOS's does: CR LF reads as LF, Ctrl-Z ends the file
// on reading, LF is written as CR LF. Binary streams pass bytes untouched.
#include <string.h>

#include "platform/model/dos_names.h"
#include "platform/model/model.h"

namespace {

constexpr size_t FILE_BUFFER_SIZE = 4096;

}  // namespace

// A stream reads or writes, never both: the program opens its files for one
// of the two ("r", "w", "rb", "wb"; "a" appends). Every member starts at
// zero and dos_open sets them all: the pool (a hundred kilobytes) then
// stays in pages the process never touches until it opens a file.
struct DosFile {
  int handle;
  bool in_use;
  bool text;
  bool writing;
  bool stamped;     // each line begins with the machine's line stamp
  bool line_start;  // the next byte written begins a line
  bool ended;    // a Ctrl-Z was read: the file ends there
  bool failed;   // a write to the host failed: the stream takes no more
  uint32_t lost;  // bytes taken for the file that never reached it
  char path[pc::model::DOS_PATH_SIZE];  // the host path, for a report of losses
  int pushed_back;  // one character from dos_ungetc (-1: none)
  int peeked;       // the character after a CR, read to look for LF (-1: none)
  size_t start, count;  // the unread bytes of buffer, or the unwritten ones
  uint8_t buffer[FILE_BUFFER_SIZE];
};

namespace {

constexpr size_t FILE_POOL_SIZE = 16;
constexpr int END = -1;
constexpr int CTRL_Z = 0x1A;

DosFile pool[FILE_POOL_SIZE];

// Files closed with bytes lost, the latest kept when there are more.
constexpr size_t LOSSES_KEPT = 4;
struct Loss {
  char path[pc::model::DOS_PATH_SIZE];
  uint32_t lost;
};
Loss losses[LOSSES_KEPT];
size_t loss_count = 0;

void note_file_loss(const char* path, uint32_t lost) {
  if (loss_count == LOSSES_KEPT) {
    memmove(losses, losses + 1, sizeof losses[0] * (LOSSES_KEPT - 1));
    --loss_count;
  }
  strcpy(losses[loss_count].path, path);
  losses[loss_count].lost = lost;
  ++loss_count;
}

bool valid(const DosFile* file) {
  return file != nullptr && file >= pool && file < pool + FILE_POOL_SIZE && file->in_use;
}

pc::HostBackend* host() { return pc::model::machine().host; }

// The mode's kind ('r', 'w' or 'a') and whether it is text; "+" is not
// taken: no stream both reads and writes.
bool parse_mode(const char* mode, char* kind, bool* text) {
  if (mode == nullptr) return false;
  *kind = mode[0];
  if (*kind != 'r' && *kind != 'w' && *kind != 'a') return false;
  if (strchr(mode + 1, '+') != nullptr) return false;
  *text = strchr(mode + 1, 'b') == nullptr;
  return true;
}

// The next byte from the host, through the buffer; END at the end.
int next_byte(DosFile* file) {
  if (file->count == 0) {
    if (file->writing || file->failed) return END;
    ptrdiff_t n = host()->file_read(file->handle, file->buffer, FILE_BUFFER_SIZE);
    if (n <= 0) return END;
    file->start = 0;
    file->count = size_t(n);
  }
  --file->count;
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
    file->ended = true;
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
  ptrdiff_t n = host()->file_write(file->handle, file->buffer, file->count);
  bool done = n == ptrdiff_t(file->count);
  if (!done) {
    file->failed = true;
    file->lost += uint32_t(file->count - (n > 0 ? size_t(n) : 0));
  }
  file->count = 0;
  return done;
}

// Takes bytes for the file: all of them, or false once the host refused.
bool put_bytes(DosFile* file, const uint8_t* data, size_t n) {
  while (n > 0) {
    if (file->failed || (file->count == FILE_BUFFER_SIZE && !flush(file))) {
      file->lost += uint32_t(n);
      return false;
    }
    size_t room = FILE_BUFFER_SIZE - file->count;
    size_t part = n < room ? n : room;
    memcpy(file->buffer + file->count, data, part);
    file->count += part;
    data += part;
    n -= part;
  }
  return true;
}

// Flushes and gives the handle back: 0, or END when either failed.
int close_stream(DosFile* file) {
  bool flushed = !file->writing || flush(file);
  if (file->lost > 0) note_file_loss(file->path, file->lost);
  int closed = host()->file_close(file->handle);
  file->in_use = false;
  file->handle = -1;
  return flushed && closed == 0 ? 0 : END;
}

}  // namespace

namespace pc::model {

void close_all_files() {
  for (DosFile& file : pool) {
    if (file.in_use) close_stream(&file);
  }
}

void forget_file_losses() { loss_count = 0; }

}  // namespace pc::model

namespace pc {

uint32_t machine_file_lost(const DosFile* file) { return valid(file) ? file->lost : 0; }

bool machine_file_loss(size_t index, const char** path, uint32_t* lost) {
  if (index >= loss_count) return false;
  *path = losses[index].path;
  *lost = losses[index].lost;
  return true;
}

}  // namespace pc

using namespace pc::model;

DosFile* dos_open(const char* name, const char* mode) {
  enter(Call::activity);
  char kind = 0;
  bool text = false;
  if (name == nullptr || name[0] == 0 || host() == nullptr || !parse_mode(mode, &kind, &text)) return nullptr;
  DosFile* slot = nullptr;
  for (DosFile& file : pool) {
    if (!file.in_use) {
      slot = &file;
      break;
    }
  }
  if (slot == nullptr) return nullptr;  // DOS: too many open files
  char path[pc::model::DOS_PATH_SIZE];
  if (!resolve_dos_name(name, kind != 'r', path)) return nullptr;
  // Only files are read: a device would never end (a FLASH or a file to
  // send that is /dev/zero) and a named pipe waits for its other end. A
  // capture may also go to a device or a pipe (/dev/null, a terminal, a
  // FIFO that a program reads); the host opens those without waiting.
  pc::HostBackend::PathKind found = dos_path_kind(path);
  if (found == pc::HostBackend::PATH_DIRECTORY) return nullptr;
  if (kind == 'r' && found != pc::HostBackend::PATH_NONE && found != pc::HostBackend::PATH_REGULAR) {
    return nullptr;
  }
  int handle = host()->file_open(path, kind);
  if (handle < 0) return nullptr;
  slot->handle = handle;
  slot->in_use = true;
  slot->text = text;
  slot->writing = kind != 'r';
  slot->stamped = text && slot->writing && pc::model::machine().line_stamp != nullptr;
  slot->line_start = true;
  slot->ended = false;
  slot->failed = false;
  slot->lost = 0;
  strcpy(slot->path, path);
  slot->pushed_back = -1;
  slot->peeked = -1;
  slot->start = 0;
  slot->count = 0;
  return slot;
}

int dos_getc(DosFile* file) {
  enter(Call::activity);
  if (!valid(file)) return END;
  return stream_getc(file);
}

int dos_ungetc(int c, DosFile* file) {
  enter(Call::activity);
  if (!valid(file) || c < 0 || file->pushed_back >= 0) return END;
  file->pushed_back = c & 0xFF;
  return file->pushed_back;
}

char* dos_gets(char* buffer, int size, DosFile* file) {
  enter(Call::activity);
  if (buffer == nullptr || size <= 0 || !valid(file)) return nullptr;
  int length = 0;
  while (length < size - 1) {
    int c = stream_getc(file);
    if (c < 0) break;
    buffer[length++] = char(c);
    if (c == '\n') break;
  }
  if (length == 0 && size > 1) return nullptr;
  buffer[length] = 0;
  return buffer;
}

namespace {

// A text stream with its lines stamped: the stamp goes in front of the
// first byte of each line, when that byte is written.
size_t write_stamped(DosFile* file, const uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    if (file->line_start) {
      char stamp[64];
      size_t length = pc::model::machine().line_stamp->stamp(stamp, sizeof stamp);
      if (length > sizeof stamp) length = sizeof stamp;
      if (!put_bytes(file, reinterpret_cast<const uint8_t*>(stamp), length)) return done;
      file->line_start = false;
    }
    const void* found = memchr(bytes + done, '\n', count - done);
    size_t run = found != nullptr ? size_t(static_cast<const uint8_t*>(found) - (bytes + done)) : count - done;
    if (run > 0) {
      if (!put_bytes(file, bytes + done, run)) return done;
      done += run;
    }
    if (found == nullptr) break;
    if (!put_bytes(file, reinterpret_cast<const uint8_t*>("\r\n"), 2)) return done;
    ++done;
    file->line_start = true;
  }
  return done;
}

}  // namespace

size_t dos_write(const void* data, size_t count, DosFile* file) {
  enter(Call::activity);
  if (!valid(file) || data == nullptr || !file->writing) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (file->stamped) return write_stamped(file, bytes, count);
  if (count == 1 && file->count < FILE_BUFFER_SIZE - 1 && !file->failed && bytes[0] != '\n') {
    // One byte at a time is how the capture copy writes what is shown.
    file->buffer[file->count++] = bytes[0];
    return 1;
  }
  if (!file->text) return put_bytes(file, bytes, count) ? count : 0;
  size_t done = 0;
  while (done < count) {
    const void* found = memchr(bytes + done, '\n', count - done);
    size_t run = found != nullptr ? size_t(static_cast<const uint8_t*>(found) - (bytes + done)) : count - done;
    if (run > 0) {
      if (!put_bytes(file, bytes + done, run)) return done;
      done += run;
    }
    if (found == nullptr) break;
    if (!put_bytes(file, reinterpret_cast<const uint8_t*>("\r\n"), 2)) return done;
    ++done;  // the program gave one byte, the LF
  }
  return done;
}

int dos_close(DosFile* file) {
  enter(Call::activity);
  if (!valid(file)) return END;
  return close_stream(file);
}
