// DOS buffered file streams over the host's byte streams, from a fixed pool,
// with the stream rules of streams/dos_stream.h, and the line stamp in
// front of each line of a text file written while the host sets one.
#include <string.h>

#include "platform/model/dos_names.h"
#include "platform/model/model.h"
#include "platform/streams/dos_stream.h"

namespace {

constexpr size_t FILE_BUFFER_SIZE = 4096;

}  // namespace

// Every member starts at zero and dos_open sets them all: the pool (a
// hundred kilobytes) then stays in pages the process never touches until it
// opens a file.
struct DosFile {
  dos_stream::Stream stream;
  bool in_use;
  bool stamped;     // each line begins with the machine's line stamp
  bool line_start;  // the next byte written begins a line
  char path[pc::model::DOS_PATH_SIZE];  // the host path, for a report of losses
  uint8_t buffer[FILE_BUFFER_SIZE];
};

namespace {

constexpr size_t FILE_POOL_SIZE = 16;
constexpr int END = dos_stream::END;

DosFile pool[FILE_POOL_SIZE];
// How many of the pool's files are open: with none, the pool's pages are
// not even read (each would cost a page fault at the machine's reset).
size_t files_open = 0;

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

long host_read(int handle, uint8_t* data, size_t count) { return long(host()->file_read(handle, data, count)); }
long host_write(int handle, const uint8_t* data, size_t count) {
  return long(host()->file_write(handle, data, count));
}
const dos_stream::Transfers host_transfers = {host_read, host_write};

// Flushes and gives the handle back: 0, or END when either failed.
int close_stream(DosFile* file) {
  bool flushed = dos_stream::finish(file->stream);
  if (file->stream.lost > 0) note_file_loss(file->path, file->stream.lost);
  int closed = host()->file_close(file->stream.handle);
  file->in_use = false;
  --files_open;
  file->stream.handle = -1;
  return flushed && closed == 0 ? 0 : END;
}

}  // namespace

namespace pc::model {

void close_all_files() {
  if (files_open == 0) return;
  for (DosFile& file : pool) {
    if (file.in_use) close_stream(&file);
  }
}

void forget_file_losses() { loss_count = 0; }

}  // namespace pc::model

namespace pc {

uint32_t machine_file_lost(const DosFile* file) { return valid(file) ? file->stream.lost : 0; }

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
  if (name == nullptr || name[0] == 0 || host() == nullptr || !dos_stream::parse_mode(mode, &kind, &text)) {
    return nullptr;
  }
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
  dos_stream::open(slot->stream, host_transfers, slot->buffer, FILE_BUFFER_SIZE, handle, kind, text);
  slot->in_use = true;
  ++files_open;
  slot->stamped = text && kind != 'r' && pc::model::machine().line_stamp != nullptr;
  slot->line_start = true;
  strcpy(slot->path, path);
  return slot;
}

int dos_getc(DosFile* file) {
  enter(Call::activity);
  if (!valid(file)) return END;
  return dos_stream::get(file->stream);
}

int dos_ungetc(int c, DosFile* file) {
  enter(Call::activity);
  if (!valid(file)) return END;
  return dos_stream::unget(c, file->stream);
}

char* dos_gets(char* buffer, int size, DosFile* file) {
  enter(Call::activity);
  if (!valid(file)) return nullptr;
  return dos_stream::get_line(buffer, size, file->stream);
}

namespace {

// A text stream with its lines stamped: the stamp goes in front of the
// first byte of each line, when that byte is written.
size_t write_stamped(DosFile* file, const uint8_t* bytes, size_t count) {
  size_t done = 0;
  bool line_ended = true;
  while (done < count && line_ended) {
    if (file->line_start) {
      char stamp[64];
      size_t length = pc::model::machine().line_stamp->stamp(stamp, sizeof stamp);
      if (length > sizeof stamp) length = sizeof stamp;
      if (!dos_stream::put(file->stream, reinterpret_cast<const uint8_t*>(stamp), length)) return done;
      file->line_start = false;
    }
    done += dos_stream::write_line(file->stream, bytes + done, count - done, &line_ended);
    file->line_start = line_ended;
  }
  return done;
}

}  // namespace

size_t dos_write(const void* data, size_t count, DosFile* file) {
  enter(Call::activity);
  if (!valid(file) || data == nullptr || !file->stream.writing) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (file->stamped) return write_stamped(file, bytes, count);
  return dos_stream::write(file->stream, bytes, count);
}

int dos_close(DosFile* file) {
  enter(Call::activity);
  if (!valid(file)) return END;
  return close_stream(file);
}
