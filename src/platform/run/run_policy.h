// The run policy of the modelled PC: when its devices are serviced, when the
// process waits and on what, and when the screen is shown. The model keeps
// the PC (its devices, the vector table, interrupt delivery, the tick count
// as a function of the clock); this decides the cadence around it.
//
// Principles of operation
//
// The program runs on one thread and busy-polls, as it did on DOS. Every
// platform call enters the model; most only note what kind of call they
// are (an activity, a device poll, a tick read, a neutral call) and return.
// Every few hundred calls, and at once when something is due (a break or
// an exit request, an interrupt that became deliverable, a device change
// that time will not bring), the call takes the full turn instead:
//
//   1. the run policy's turn: it reads the clock; services the lines (bytes
//      move between the host's lines and the UARTs' FIFOs and transmitters)
//      when the clock has moved on by its grain or a device changed; folds
//      the noted calls into the quiet spell and, when the program has only
//      polled with nothing new for long enough, waits; shows the screen when
//      it is due;
//   2. a host break is delivered through vector 0x23 and an exit request
//      ends the process, both only on the main line (never inside a
//      handler);
//   3. the UART interrupt's handler runs, right there on the program's
//      thread, when its IRQ is asserted, unmasked, not in service and not
//      already running, and interrupts are enabled.
//
// So any platform call may service the lines, show the screen, block the
// process or end it; with interrupts disabled (between CLI and STI) it may
// still do all of that, but it runs no handler. A handler runs only at the
// full turn of a call made with interrupts enabled, never in the middle of
// the program's own code between two calls.
//
// The process sleeps only in the idle wait: the program has polled with
// nothing new (QUIET_DEVICE_POLLS device polls, or QUIET_OTHER_POLLS other
// calls from a loop that may be doing its own work). It wakes when a line
// has input (while its FIFO has room), when a line has room for output that
// a transmitter waits for, at a line's next event of its own (a byte's
// character time ending, the transmitter freeing), when a key arrives
// (while the BIOS buffer has room) or the key decoder's time-out ends, when
// the display has input (a resize), at the next tick boundary if the
// program read the tick count in the spell, when a screen drawn too soon to
// show is due, and at a host signal (the host's wake-up). A program that
// waits on nothing that time brings costs no wake-up at all.
//
// The host installs the policy over its monotonic clock, whose wait blocks
// in ppoll on the backends' descriptors; the test kit installs the same
// policy over its virtual clock, whose wait jumps to the deadline, so the
// unit tests run the program's own cadence.
#ifndef TARVIK_PLATFORM_RUN_RUN_POLICY_H
#define TARVIK_PLATFORM_RUN_RUN_POLICY_H

#include <stdint.h>

namespace pc {

// The calls since the last full turn, as the fast path notes them.
struct CallNotes {
  bool busy = false;     // an activity: the program did something
  bool ticks = false;    // it read the tick count
  int device_polls = 0;  // it asked a device whether anything came
  int other_polls = 0;   // tick reads and neutral calls
};

struct RunPolicy {
  virtual ~RunPolicy() = default;
  // The machine starts running under this policy (machine_set_run_policy).
  virtual void start() = 0;
  // The policy's part of a full turn (step 1 above), with the calls noted
  // since the last one. Returns how many calls take the fast path before
  // the next full turn.
  virtual uint32_t turn(const CallNotes& calls) = 0;
  // Something the devices' backends could act on changed without time
  // passing (an emptied receive FIFO whose line may hold more, a new line
  // or keyboard, a key or a byte queued by a test): the next full turn
  // services them.
  virtual void devices_changed() = 0;
  // The screen is shown now if it changed (the process is about to end).
  virtual void present_now() = 0;
};

}  // namespace pc

#endif
