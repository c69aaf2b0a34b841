// The seams between the modelled PC and the parts behind it. The model
// (uart, pic, screen, keyboard, clock, the DOS services) knows only these
// tables; each transport, host device or host system fills one, so nothing
// in the model asks which host it runs on. The hosts' backends live in
// src/platform/common, posix and windows, the test ones in
// src/platform/testkit.
#ifndef TARVIK_PLATFORM_MODEL_BACKENDS_H
#define TARVIK_PLATFORM_MODEL_BACKENDS_H

#include <stddef.h>
#include <stdint.h>

namespace pc {

constexpr uint64_t NEVER = ~uint64_t(0);

// One character on the wire: 10 bits (start, 8 data, stop) at the line's
// speed, rounded to the nearest nanosecond.
constexpr uint64_t character_ns(uint32_t bits_per_second) {
  return bits_per_second == 0 ? 0 : (10 * 1'000'000'000ull + bits_per_second / 2) / bits_per_second;
}

// Something of the host's that the clock's wait can wait on: a descriptor
// on POSIX hosts, a handle on others. The model and the run policy only
// pass it on to the clock.
typedef intptr_t WaitHandle;
constexpr WaitHandle NO_WAIT_HANDLE = -1;

// What a serial backend can do, so the UART model can adapt without knowing
// the transport.
enum SerialCaps : uint32_t {
  SERIAL_CAP_SPEED = 1u << 0,  // honours set_speed
  SERIAL_CAP_MODEM = 1u << 1,  // honours set_modem (DTR, RTS)
  SERIAL_CAP_WAIT = 1u << 2,   // wait_handle gives something of the host's to wait on
};

// One COM port's line: a tty or pty, the built-in simulated board, or a test
// link. All operations are non-blocking.
struct SerialBackend {
  virtual ~SerialBackend() = default;
  virtual uint32_t caps() const = 0;
  // A divisor was written: 115200 / divisor bits per second, always 8N1.
  virtual void set_speed(uint32_t bits_per_second) = 0;
  virtual void set_modem(bool dtr, bool rts) = 0;
  // Moves up to max bytes that have arrived by now into buffer.
  virtual size_t read(uint8_t* buffer, size_t max) = 0;
  // Takes one byte for the wire; false when the line cannot take it yet.
  virtual bool write(uint8_t byte) = 0;
  // Takes bytes for the wire in one go, as far as the line takes them now;
  // returns how many it took.
  virtual size_t write_bytes(const uint8_t* bytes, size_t count) {
    size_t taken = 0;
    while (taken < count && write(bytes[taken])) ++taken;
    return taken;
  }
  // True when write would take a byte now.
  virtual bool can_write() = 0;
  // Bytes written that the host still holds and has not yet put on the
  // wire (a driver's or adapter's queue), or -1 where it cannot tell. The
  // UART's transmitter waits while this is more than a character.
  virtual long output_queued() { return -1; }
  // What the clock waits on for input (and output room).
  virtual WaitHandle wait_handle() { return NO_WAIT_HANDLE; }
  // Monotonic time (ns) at which something happens on the line by itself
  // (a byte arrives, the transmitter frees): the clock wakes the model then.
  virtual uint64_t next_event_ns() { return NEVER; }
  // Called when the model has consumed input and has room again.
  virtual void tick(uint64_t /*now_ns*/) {}
  // One line for the status bar: the device and its state.
  virtual const char* describe() { return ""; }
  // Puts the device back as it was found (called on every way out).
  virtual void restore() {}
};

// A reset of the board played on a line's modem lines, as a hand on its
// reset button would: when the program first raises DTR or RTS (the line is
// open at its rate) and before any byte goes out, the UART sets the lines
// of each step in turn, holds them for the step's time, then gives them
// back to the program's modem control register and lets the transmitter go.
struct ResetStep {
  bool dtr;
  bool rts;
  uint32_t hold_ms;
};
constexpr size_t RESET_STEPS_MAX = 32;

// Told when the reset of its line begins, before the first step: it may run
// something of the host's for a while (an external reset), and may empty
// the plan of a line that cannot carry the steps.
struct ResetHook {
  virtual ~ResetHook() = default;
  virtual void reset_begins() = 0;
};

struct ResetPlan {
  size_t count = 0;
  ResetStep steps[RESET_STEPS_MAX] = {};
  ResetHook* hook = nullptr;
};

// The time put in front of each line of the text files the program writes
// (its captures): the host's choice of clock and format.
struct LineStamp {
  virtual ~LineStamp() = default;
  // Writes the stamp for a line that begins now into out (at most room
  // bytes, no terminator); returns its length.
  virtual size_t stamp(char* out, size_t room) = 0;
};

// The far end of an in-process link: the simulated board, or a test's peer.
// The link carries bytes both ways at the line speed (10 bits a character);
// the peer only sees whole bytes.
struct LinkPeer {
  virtual ~LinkPeer() = default;
  // A byte from the program has arrived at the peer.
  virtual void on_byte(uint8_t byte, uint64_t now_ns) = 0;
  // The peer's next byte for the wire, if it has one to send now.
  virtual bool next_byte(uint8_t* byte, uint64_t now_ns) = 0;
  // When the peer will have something to send without being asked (NEVER:
  // only in answer to bytes it receives).
  virtual uint64_t next_event_ns() { return NEVER; }
  virtual void on_line(uint32_t /*bits_per_second*/, bool /*dtr*/, bool /*rts*/) {}
};

// The text screen's cells, kept by the model and shown by a display backend.
struct Cell {
  uint8_t character;
  uint8_t attribute;
};
constexpr int MAX_ROWS = 60;
constexpr int MAX_COLUMNS = 132;

struct ScreenView {
  const Cell* cells;  // row-major, MAX_COLUMNS cells a row
  int rows;
  int columns;
  int cursor_row;
  int cursor_column;
  uint8_t cursor_start;  // cursor shape; start 15 with end 1 hides it
  uint8_t cursor_end;
  uint64_t version;      // grows with every change
};

struct DisplayBackend {
  virtual ~DisplayBackend() = default;
  // Shows the screen; called when the program has no more to draw (the
  // model is about to wait) and at most a few hundred times a second.
  virtual void present(const ScreenView& screen) = 0;
  virtual void bell() = 0;
  // Text that the platform itself prints to the DOS standard output
  // (teletype) has already gone into the cells; this is for the plain log.
  virtual void stdout_text(const char* /*text*/, size_t /*count*/) {}
  virtual void set_status(const char* /*text*/) {}
  // The top count rows are about to scroll off the screen (a scroll of the
  // full width from the top row); the cells have not moved yet. For a
  // display that must write every line leaving the screen, however many
  // scroll by between two showings.
  virtual void rows_leaving(const ScreenView& /*screen*/, int /*count*/) {}
  // What the clock waits on for the display's own input (a resize).
  virtual WaitHandle wait_handle() { return NO_WAIT_HANDLE; }
  virtual void restore() {}
};

// Keyboard: host input decoded into PC keystrokes.
struct KeyBackend {
  virtual ~KeyBackend() = default;
  // Reads what has arrived; true with one keystroke (scan code high,
  // character low) and the shift flags that go with it.
  virtual bool poll(uint16_t* keystroke, uint8_t* shift_flags) = 0;
  // What the clock waits on for keys.
  virtual WaitHandle wait_handle() { return NO_WAIT_HANDLE; }
  virtual uint64_t next_event_ns() { return NEVER; }
};

// The clock and the wait of an idle machine.
struct ClockBackend {
  virtual ~ClockBackend() = default;
  virtual uint64_t now_ns() = 0;
  // Blocks until one of the inputs has something to read, one of the rooms
  // can take output, or the deadline (monotonic ns, NEVER for none) has
  // come. The host also ends it at a signal.
  virtual void wait(const WaitHandle* inputs, size_t input_count,
                    const WaitHandle* rooms, size_t room_count,
                    uint64_t deadline_ns) = 0;
};

// The host system under the DOS services: its files and their names, the
// local time, the environment and the end of the process. The DOS
// conventions (names without regard to case, text mode, buffering, the
// attribute word) are the model's; this gives only what the host has.
struct HostBackend {
  virtual ~HostBackend() = default;

  enum PathKind : uint8_t { PATH_NONE, PATH_DIRECTORY, PATH_REGULAR, PATH_FIFO, PATH_OTHER };
  struct PathInfo {
    PathKind kind;
    bool writable;  // a regular file this user may write
  };
  virtual PathInfo path_info(const char* path) = 0;
  // The entry of directory ("" for the current one) whose name matches name
  // without regard to case, the first in byte order when several do, so the
  // choice does not depend on the disk. False when none does or its name
  // (with the terminator) would not fit in size bytes.
  virtual bool find_ignoring_case(const char* directory, const char* name, char* found,
                                  size_t size) = 0;

  // Unbuffered byte streams. Mode 'r' reads, 'w' creates or empties, 'a'
  // creates or appends. A handle is 0 or more, -1 when the file does not open.
  virtual int file_open(const char* path, char mode) = 0;
  virtual ptrdiff_t file_read(int handle, uint8_t* buffer, size_t count) = 0;  // 0 at the end, -1 on error
  virtual ptrdiff_t file_write(int handle, const uint8_t* data, size_t count) = 0;  // -1 on error
  virtual int file_close(int handle) = 0;  // 0 on success

  // Seconds since the local midnight: the BIOS tick count starts from it.
  virtual uint32_t local_seconds_since_midnight() = 0;
  virtual const char* getenv(const char* name) = 0;  // 0 when not set
  // Ends the process: the host puts its terminal back and exits; the test
  // kit ends the run. Every device is already restored.
  [[noreturn]] virtual void exit(int status) = 0;
};

}  // namespace pc

#endif
