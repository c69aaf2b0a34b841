// Assembling the modelled PC: which parts stand behind its devices. The
// hosts' mains with their program host (src/platform/posix, windows and
// common) and the test kit (src/platform/testkit) call this; the program
// never does.
#ifndef TARVIK_PLATFORM_MODEL_MACHINE_H
#define TARVIK_PLATFORM_MODEL_MACHINE_H

#include <stddef.h>
#include <stdint.h>

#include "platform/model/backends.h"
#include "platform/run/run_policy.h"

struct DosFile;

namespace pc {

struct MachineConfig {
  uint8_t video_mode = 3;
  int rows = 25;
  int columns = 80;
  uint32_t start_tick = 0;  // added to the clock's ticks (tests)
  bool ticks_since_midnight = false;  // the host's local time instead (machine_set_host)
};

// A fresh machine: empty vector table (every vector 0), all IRQs masked
// (port 0x21 = 0xFF), interrupts enabled, blank screen, empty keyboard
// buffer, BIOS COM table all 0. Backends installed before are dropped (not
// deleted: their owners keep them).
void machine_reset(const MachineConfig& config);

void machine_set_clock(ClockBackend* clock);
// Puts a line behind COMn (1..4) and lists the port in the BIOS COM table at
// base (0x3F8, 0x2F8, 0x3E8, 0x2E8 as standard). A null backend lists 0.
void machine_set_serial(int com, uint16_t base, SerialBackend* line);
// The reset COMn's line plays when the program first raises its modem
// lines (backends.h); null for none. Owned by the caller; set after the line.
void machine_set_reset(int com, const ResetPlan* plan);
// Every line of a text file the program opens for writing from now on
// begins with stamp's time (null: none, the bytes as the program wrote
// them). Owned by the caller.
void machine_set_line_stamp(LineStamp* stamp);
void machine_set_display(DisplayBackend* display);
void machine_set_keys(KeyBackend* keys);

// The host system under the DOS services: files, names, the environment,
// the end of the process; with ticks_since_midnight, the local time the
// tick count starts from. Without one no file opens and dos_exit ends at
// once.
void machine_set_host(HostBackend* host);

// When the devices are serviced, when the process waits and when the screen
// is shown (run/run_policy.h). Set after the clock.
void machine_set_run_policy(RunPolicy* policy);

// Called at the full turn of a platform call, every few hundred calls and
// whenever something is due (tests check stop conditions and time limits
// there).
typedef void (*CallHook)();
void machine_set_call_hook(CallHook hook);

// A host break (SIGINT): async-signal-safe; delivered through vector 0x23 at
// the next platform call. Before the program hooks 0x23, the default handler
// ends the program as DOS would.
void machine_raise_break();
// A host request to end (SIGTERM, SIGHUP, the terminal gone):
// async-signal-safe; at the next platform call the machine ends through the
// exit hook with status 0.
void machine_request_exit();

// Puts every device back as it was found (serial restore, display restore).
// Safe to call more than once.
void machine_restore_devices();

// The text screen as a display backend shows it.
ScreenView machine_screen();

// An in-process line to a LinkPeer (the simulated board, a test's peer): each
// byte takes one character time (10 bits at the programmed speed) on the
// wire, both ways, timed by clock. With a driver buffer the line keeps up
// to that many bytes written beyond its holding register, as a serial
// driver does, and says how many it holds. Owned by the caller.
SerialBackend* make_link(LinkPeer* peer, ClockBackend* clock, size_t driver_buffer = 0);

// The device state the UART of COMn holds (tests and the status line).
size_t machine_uart_pending(int com);
// The line of COMn has taken nothing for so long that its far end has
// stopped: what the program sends is dropped until it takes a byte again.
bool machine_line_blocked(int com);

// Bytes a program's file lost (a full disk): taken for the file, never in
// it. For a file open now (0 when none were lost), and for each file closed
// with a loss, the latest few, oldest first (false past the last).
uint32_t machine_file_lost(const DosFile* file);
bool machine_file_loss(size_t index, const char** path, uint32_t* lost);

}  // namespace pc

#endif
