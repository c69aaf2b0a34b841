// The buffer of a DOS file stream, and the text convention on both sides.
#include "platform/streams/dos_stream.h"

#include <string.h>

namespace dos_stream {

namespace {

constexpr int CTRL_Z = 0x1A;
const uint8_t CR_LF[2] = {'\r', '\n'};

// The next byte of the file, through the buffer; END at the end.
int next_byte(Stream& s) {
  // An empty buffer is refilled with one transfer. A failed read looks like the end of the file to
  // the caller, and neither is remembered: a later call asks the handle again.
  if (s.count == 0) {
    if (s.writing || s.failed) return END;
    long n = s.transfers->read(s.handle, s.buffer, s.size);
    if (n <= 0) return END;
    s.start = 0;
    s.count = size_t(n);
  }
  --s.count;
  return s.buffer[s.start++];
}

int text_get(Stream& s) {
  if (s.ended) return END;
  int c;
  if (s.peeked >= 0) {
    c = s.peeked;
    s.peeked = -1;
  } else {
    c = next_byte(s);
  }
  if (c == CTRL_Z) {
    s.ended = true;
    return END;
  }
  // A CR is judged by the byte after it. If that is not LF, the CR is returned and the byte waits
  // in peeked for the next call, so CR CR LF reads as CR, then LF. At the end of the file next is
  // END, which in peeked means none.
  if (c == '\r') {
    int next = next_byte(s);
    if (next == '\n') return '\n';
    s.peeked = next;
  }
  return c;
}

bool flush(Stream& s) {
  if (s.count == 0) return !s.failed;
  long n = s.transfers->write(s.handle, s.buffer, s.count);
  bool done = n == long(s.count);
  // A short write counts as a failure: with 512 bytes buffered and 200 written, 312 are added to
  // lost.
  if (!done) {
    s.failed = true;
    s.lost += uint32_t(s.count - (n > 0 ? size_t(n) : 0));
  }
  // Emptied after a failure too, so that finish does not try the same bytes again; it then reports
  // failed.
  s.count = 0;
  return done;
}

}  // namespace

bool parse_mode(const char* mode, char* kind, bool* text) {
  if (mode == nullptr) return false;
  *kind = mode[0];
  if (*kind != 'r' && *kind != 'w' && *kind != 'a') return false;
  if (strchr(mode + 1, '+') != nullptr) return false;
  *text = strchr(mode + 1, 'b') == nullptr;
  return true;
}

void open(Stream& s, const Transfers& transfers, uint8_t* buffer, size_t size, int handle, char kind, bool text) {
  s.transfers = &transfers;
  s.buffer = buffer;
  s.size = size;
  s.handle = handle;
  s.text = text;
  s.writing = kind != 'r';
  s.ended = false;
  s.failed = false;
  s.lost = 0;
  s.pushed_back = -1;
  s.peeked = -1;
  s.start = 0;
  s.count = 0;
}

int get(Stream& s) {
  // The character given back comes first, even after a Ctrl-Z has ended the stream, and is not
  // converted again.
  if (s.pushed_back >= 0) {
    int c = s.pushed_back;
    s.pushed_back = -1;
    return c;
  }
  return s.text ? text_get(s) : next_byte(s);
}

int unget(int c, Stream& s) {
  if (c < 0 || s.pushed_back >= 0) return END;
  s.pushed_back = c & 0xFF;
  return s.pushed_back;
}

char* get_line(char* buffer, int size, Stream& s) {
  if (buffer == nullptr || size <= 0) return nullptr;
  int length = 0;
  while (length < size - 1) {
    int c = get(s);
    if (c < 0) break;
    buffer[length++] = char(c);
    if (c == '\n') break;
  }
  // Nothing read means the end, except with a size of 1: that has room for the terminator alone
  // and gives an empty string without reading.
  if (length == 0 && size > 1) return nullptr;
  buffer[length] = 0;
  return buffer;
}

bool put(Stream& s, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    // A full buffer is flushed only when another byte needs the room, so a failure may not show
    // until finish. On refusal the rest of this call's bytes join those that flush counted as
    // lost.
    if (s.failed || (s.count == s.size && !flush(s))) {
      s.lost += uint32_t(count);
      return false;
    }
    size_t room = s.size - s.count;
    size_t part = count < room ? count : room;
    memcpy(s.buffer + s.count, bytes, part);
    s.count += part;
    bytes += part;
    count -= part;
  }
  return true;
}

size_t write_line(Stream& s, const uint8_t* bytes, size_t count, bool* line_ended) {
  *line_ended = false;
  size_t run = 0;
  while (run < count && bytes[run] != '\n') ++run;
  if (run > 0 && !put(s, bytes, run)) return 0;
  if (run == count) return run;
  if (!put(s, CR_LF, 2)) return run;
  *line_ended = true;
  return run + 1;  // the program gave one byte, the LF
}

size_t write(Stream& s, const uint8_t* bytes, size_t count) {
  if (count == 1 && s.count + 1 < s.size && !s.failed && bytes[0] != '\n') {
    // One byte at a time is how the capture copy writes what is shown.
    s.buffer[s.count++] = bytes[0];
    return 1;
  }
  if (!s.text) return put(s, bytes, count) ? count : 0;
  size_t done = 0;
  bool line_ended = true;
  while (done < count && line_ended) done += write_line(s, bytes + done, count - done, &line_ended);
  return done;
}

bool finish(Stream& s) { return !s.writing || flush(s); }

}  // namespace dos_stream
