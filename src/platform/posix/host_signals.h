// Host signals and the wake-up of an idle machine. SIGINT is this machine's
// Ctrl-Break, SIGTERM and SIGHUP end the program cleanly (as do SIGQUIT,
// SIGUSR1, SIGALRM, a SIGABRT sent from outside and the other signals that
// would end it), SIGWINCH asks for
// a redraw, SIGTSTP stops with the terminal put back, SIGCONT takes the
// terminal again however the process was stopped; each also wakes the
// clock's wait. A crash signal puts the host terminal and the serial
// devices back before the process dies.
#ifndef TARVIK_PLATFORM_POSIX_HOST_SIGNALS_H
#define TARVIK_PLATFORM_POSIX_HOST_SIGNALS_H

#include <termios.h>

namespace posix {

void signals_install();
// Where the program reads no keys there is no Ctrl-C for the target to
// get: SIGINT then ends the program as SIGTERM does.
void signals_break_ends_program();

// True once SIGINT, SIGTERM or SIGHUP has come: for waits of the host's
// own, outside the program, that must end when the program is asked to.
bool signal_asked_to_end();

// The read end of the self-pipe that every handled signal writes to; the
// clock waits on it beside the machine's descriptors.
int wake_fd();
void wake_drain();
// Wakes the clock's wait from anywhere (also from a signal handler).
void wake_up();

// True once after each change of the host terminal's size.
bool take_resize();
// True once after the process was continued (stopped by SIGTSTP, with the
// terminal put back first, or by SIGSTOP): the terminal must be taken over
// again.
bool take_continued();
// True while a resize or a continue waits to be taken.
bool display_event_pending();

// Terminal settings to put back when the process dies of a signal, with the
// bytes that leave the full-screen mode (written to fd 1 first). Kept in
// fixed storage so that the handler needs nothing but tcsetattr and write.
void crash_restore_add(int fd, const termios& settings);
void crash_restore_remove(int fd);
void crash_restore_text(const char* text);

}  // namespace posix

#endif
