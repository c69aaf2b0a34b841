// A DOS buffered file stream: the open mode, the buffer, and the text and
// binary conventions of platform.h. In text a CR LF pair reads as one LF,
// Ctrl-Z ends the file on reading and each LF written is stored as CR LF;
// binary streams pass bytes untouched. The modelled PC's files (over the
// host) and the DOS program's (over DOS handles) are both these streams:
// each layer adds only its handles' transfers and its own pool.
#ifndef TARVIK_PLATFORM_STREAMS_DOS_STREAM_H
#define TARVIK_PLATFORM_STREAMS_DOS_STREAM_H

#include <stddef.h>
#include <stdint.h>

namespace dos_stream {

// A layer's transfers on its handles: the bytes moved, 0 at the end of a
// file, below 0 on a failure.
struct Transfers {
  long (*read)(int handle, uint8_t* data, size_t count);
  long (*write)(int handle, const uint8_t* data, size_t count);
};

// A stream reads or writes, never both: the program opens its files for one
// of the two ("r", "w", "rb", "wb"; "a" appends). No member has a default:
// a pool of streams stays zero, in pages the process never touches until it
// opens a file, and open sets them all.
struct Stream {
  const Transfers* transfers;
  uint8_t* buffer;  // the layer's, of size bytes
  size_t size;
  int handle;
  bool text;
  bool writing;
  bool ended;     // a Ctrl-Z was read: the file ends there
  bool failed;    // a write failed (a full disk): the stream takes no more
  uint32_t lost;  // bytes taken for the file that never reached it
  int pushed_back;  // one character from unget (-1: none)
  int peeked;       // the character after a CR, read to look for LF (-1: none)
  size_t start, count;  // the unread bytes of buffer, or the unwritten ones
};

constexpr int END = -1;

// The mode's kind ('r', 'w' or 'a') and whether it is text; "+" is not
// taken: no stream both reads and writes.
bool parse_mode(const char* mode, char* kind, bool* text);

// A stream on an open handle, as parse_mode read its mode.
void open(Stream& stream, const Transfers& transfers, uint8_t* buffer, size_t size, int handle, char kind,
          bool text);

// getc, ungetc and fgets: END at the end, on an error or for a character
// that cannot be given back.
int get(Stream& stream);
int unget(int c, Stream& stream);
char* get_line(char* buffer, int size, Stream& stream);

// The program's bytes into the file: the count taken (fewer once the file
// refused them; an LF stored as CR LF counts one).
size_t write(Stream& stream, const uint8_t* bytes, size_t count);

// Of a text stream, the bytes up to and including the first LF: the count
// taken; *line_ended when the LF was among them.
size_t write_line(Stream& stream, const uint8_t* bytes, size_t count, bool* line_ended);

// Bytes into the file as they are (a line's stamp): all of them, or false
// once the file refused them.
bool put(Stream& stream, const uint8_t* bytes, size_t count);

// A stream's last writes before its handle is closed: true when all it took
// reached the file (and always for a stream that reads).
bool finish(Stream& stream);

}  // namespace dos_stream

#endif
