// Buffered file streams over DOS handles (INT 21h), with the stream rules of
// streams/dos_stream.h, and the attributes of a name.
#include <stdint.h>

#include "platform/dos/real_mode.h"
#include "platform/platform.h"
#include "platform/streams/dos_stream.h"

namespace {

constexpr uint16_t FILE_BUFFER_SIZE = 512;
constexpr int END = dos_stream::END;
constexpr uint16_t IOCTL_IS_DEVICE = 0x80;

}  // namespace

struct DosFile {
  dos_stream::Stream stream;
  uint8_t in_use;
  uint8_t buffer[FILE_BUFFER_SIZE];
};

namespace {

// The program holds at most a file to load, a script, a file to send and a
// capture file at once.
constexpr uint8_t FILE_POOL_SIZE = 5;
DosFile pool[FILE_POOL_SIZE];

bool valid(const DosFile* file) { return file != 0 && file >= pool && file < pool + FILE_POOL_SIZE && file->in_use; }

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
long transfer(uint8_t function, uint16_t handle, const void* data, uint16_t count) {
  dos::Registers r;
  r.ax = uint16_t(function << 8);
  r.bx = handle;
  r.cx = count;
  r.dx = dos::offset_of(data);
  if (dos::dos_call(r)) return -1;
  return r.ax;
}

long read_handle(int handle, uint8_t* data, size_t count) {
  return transfer(0x3F, uint16_t(handle), data, uint16_t(count));
}
long write_handle(int handle, const uint8_t* data, size_t count) {
  return transfer(0x40, uint16_t(handle), data, uint16_t(count));
}
const dos_stream::Transfers handle_transfers = {read_handle, write_handle};

int close_stream(DosFile* file) {
  bool flushed = dos_stream::finish(file->stream);
  close_handle(uint16_t(file->stream.handle));
  file->in_use = 0;
  return flushed ? 0 : END;
}

}  // namespace

DosFile* dos_open(const char* name, const char* mode) {
  char kind = 0;
  bool text = false;
  if (name == 0 || name[0] == 0 || !dos_stream::parse_mode(mode, &kind, &text)) return 0;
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
  dos_stream::open(slot->stream, handle_transfers, slot->buffer, FILE_BUFFER_SIZE, int(handle), kind, text);
  slot->in_use = 1;
  return slot;
}

int dos_getc(DosFile* file) {
  if (!valid(file)) return END;
  return dos_stream::get(file->stream);
}

int dos_ungetc(int c, DosFile* file) {
  if (!valid(file)) return END;
  return dos_stream::unget(c, file->stream);
}

char* dos_gets(char* buffer, int size, DosFile* file) {
  if (!valid(file)) return 0;
  return dos_stream::get_line(buffer, size, file->stream);
}

size_t dos_write(const void* data, size_t count, DosFile* file) {
  if (!valid(file) || data == 0 || !file->stream.writing) return 0;
  return dos_stream::write(file->stream, static_cast<const uint8_t*>(data), count);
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
