// How a run that did not do its job is said to the user and to the caller,
// the same on every host: the boot's problem on standard error when there
// is no status line, the end of a run that can no longer do its job when no
// key can end it, and the exit status.
#ifndef TARVIK_PLATFORM_COMMON_RUN_OUTCOME_H
#define TARVIK_PLATFORM_COMMON_RUN_OUTCOME_H

namespace host {

// The status the process ends with, from the one it is ending with. The end
// of a session takes the program's own verdict (a failed boot, a wait that
// timed out, a configuration that cannot work); line_never_up (the port's
// network line never connected) makes it a configuration that cannot work.
int run_exit_status(int status, bool line_never_up);

// Between waits. Without a full-screen display (plain): a boot problem is
// said once on standard error, and a run that nothing more can come of (no
// line, no BOOT or FLASH, a script that could not run on) ends:
// true when it asked for the end, and the wait about to begin must not
// sleep.
bool watch_run(bool plain);
// The boot's problem on standard error, unless it was said already there.
void say_boot_problem();
// At the end: a run ended (a signal, F1) while the boot was still under
// way, said on standard error, since the status alone (4) gives no reason.
void say_end_during_boot();

}  // namespace host

#endif
