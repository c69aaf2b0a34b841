// DOS buffered file streams over host files, from a fixed pool. Text mode
// does what DOS's does: CR LF reads as LF, Ctrl-Z ends the file on reading,
// LF is written as CR LF. Binary streams pass bytes untouched.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/model/dos_names.h"
#include "platform/model/model.h"

struct DosFile {
  std::FILE* stream = nullptr;
  bool in_use = false;
  bool text = false;
  bool ended = false;   // a Ctrl-Z was read: the file ends there
  int pushed_back = -1;  // one character from dos_ungetc
};

namespace {

constexpr size_t FILE_POOL_SIZE = 16;
constexpr int END = -1;
constexpr int CTRL_Z = 0x1A;

DosFile pool[FILE_POOL_SIZE];

bool valid(const DosFile* file) {
  return file != nullptr && file >= pool && file < pool + FILE_POOL_SIZE && file->in_use;
}

// The mode as fopen knows it, always binary on the host: the translation
// is done here.
bool host_mode(const char* mode, char* out, bool* text, bool* creating) {
  if (mode == nullptr) return false;
  char kind = mode[0];
  if (kind != 'r' && kind != 'w' && kind != 'a') return false;
  bool plus = std::strchr(mode + 1, '+') != nullptr;
  *text = std::strchr(mode + 1, 'b') == nullptr;
  *creating = kind != 'r';
  size_t n = 0;
  out[n++] = kind;
  if (plus) out[n++] = '+';
  out[n++] = 'b';
  out[n] = 0;
  return true;
}

int raw_getc(DosFile* file) {
  if (file->pushed_back >= 0) {
    int c = file->pushed_back;
    file->pushed_back = -1;
    return c;
  }
  return std::fgetc(file->stream);
}

int text_getc(DosFile* file) {
  if (file->ended) return END;
  int c = std::fgetc(file->stream);
  if (c == CTRL_Z) {
    file->ended = true;
    return END;
  }
  if (c == '\r') {
    int next = std::fgetc(file->stream);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, file->stream);
  }
  return c == EOF ? END : c;
}

int stream_getc(DosFile* file) {
  if (file->pushed_back >= 0) return raw_getc(file);
  return file->text ? text_getc(file) : std::fgetc(file->stream);
}

}  // namespace

namespace pc::model {

void close_all_files() {
  for (DosFile& file : pool) {
    if (file.in_use) {
      std::fclose(file.stream);
      file = DosFile();
    }
  }
}

}  // namespace pc::model

using namespace pc::model;

DosFile* dos_open(const char* name, const char* mode) {
  enter(Call::activity);
  char fmode[4];
  bool text = false, creating = false;
  if (name == nullptr || name[0] == 0 || !host_mode(mode, fmode, &text, &creating)) return nullptr;
  DosFile* slot = nullptr;
  for (DosFile& file : pool) {
    if (!file.in_use) {
      slot = &file;
      break;
    }
  }
  if (slot == nullptr) return nullptr;  // DOS: too many open files
  std::string path = resolve_dos_name(name, creating);
  struct stat info;
  // DOS opens no directory, and has no named pipes: opening one would wait
  // for its other end for ever.
  if (::stat(path.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode))) return nullptr;
  std::FILE* stream = std::fopen(path.c_str(), fmode);
  if (stream == nullptr) return nullptr;
  *slot = DosFile();
  slot->stream = stream;
  slot->in_use = true;
  slot->text = text;
  return slot;
}

int dos_getc(DosFile* file) {
  enter(Call::activity);
  if (!valid(file)) return END;
  int c = stream_getc(file);
  return c == EOF ? END : c;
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

size_t dos_write(const void* data, size_t count, DosFile* file) {
  enter(Call::activity);
  if (!valid(file) || data == nullptr) return 0;
  const char* bytes = static_cast<const char*>(data);
  if (count == 1) {
    // One byte at a time is how the capture copy writes what is shown.
    if (file->text && bytes[0] == '\n' && putc_unlocked('\r', file->stream) == EOF) return 0;
    return putc_unlocked(bytes[0], file->stream) == EOF ? 0 : 1;
  }
  if (!file->text) return std::fwrite(bytes, 1, count, file->stream);
  size_t done = 0;
  while (done < count) {
    const void* found = std::memchr(bytes + done, '\n', count - done);
    size_t run = found != nullptr ? size_t(static_cast<const char*>(found) - (bytes + done)) : count - done;
    if (run > 0) {
      size_t written = std::fwrite(bytes + done, 1, run, file->stream);
      done += written;
      if (written < run) return done;
    }
    if (found == nullptr) break;
    if (std::fwrite("\r\n", 1, 2, file->stream) != 2) return done;
    ++done;  // the program gave one byte, the LF
  }
  return done;
}

int dos_close(DosFile* file) {
  enter(Call::activity);
  if (!valid(file)) return END;
  int result = std::fclose(file->stream);
  *file = DosFile();
  return result == 0 ? 0 : END;
}
