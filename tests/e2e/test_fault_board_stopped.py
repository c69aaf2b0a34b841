"""The board stops reading (SIGSTOP, as a board halted in a debugger) and a
paste fills the line: the program does not spin while the line is
blocked, says so on the status line, and F1 and y end it at once."""
import os
import signal
import subprocess
import time

import host_e2e
from host_e2e import (BOARD, TARVIK, Tmux, check, cpu_ticks, need_binaries, noted, started,
    wait_until, work_dir)

need_binaries(board=True)
work = work_dir()
path_file = os.path.join(work, "path")
board = started(subprocess.Popen([BOARD, "--state", os.path.join(work, "state"), "--path-file", path_file],
                                 stdout=subprocess.DEVNULL))
check(wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0), "the board has its pty")
pty = open(path_file).read().strip()
paste = os.path.join(work, "paste.txt")
with open(paste, "w") as f:
    f.write(("pasted text that the stopped board never reads " * 20 + "\n") * 40)  # about 38 KB

tmux = Tmux("stopped", columns=90, rows=30)
host_e2e.show_on_failure = lambda: tmux.tmux("capture-pane", "-p", "-t", "t", check_rc=False)
try:
    tmux.start("cd %s && echo $$ > pid && exec env TARVIK_COM1=%s LANG=C.UTF-8 %s 'B(57600)'" % (work, pty, TARVIK))
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 30), "the board boots")
    pid = int(noted(os.path.join(work, "pid")))
    board.send_signal(signal.SIGSTOP)
    tmux.tmux("load-buffer", paste)
    tmux.tmux("paste-buffer", "-t", "t")
    # The pty takes some 20 KB before it is full: about 4 s at 57600.
    check(tmux.shows("BLOCKED", 15), "the status line says the line is blocked")
    before = cpu_ticks(pid)
    time.sleep(2.0)
    used = cpu_ticks(pid) - before
    check(used < 0.1 * os.sysconf("SC_CLK_TCK") * 2.0, "the blocked line costs no CPU (%d ticks in 2 s)" % used)
    tmux.keys("F1", pause=0.3)
    check(tmux.shows("EXIT TARVIK (Y/N) ?", 5), "F1 opens the exit dialog while the line is blocked")
    started_leaving = time.monotonic()
    tmux.keys("y", pause=0.0)
    check(wait_until(lambda: not os.path.exists("/proc/%d" % pid) or
                     open("/proc/%d/stat" % pid).read().split()[2] == "Z", 3),
          "y ends it at once: leaving does not wait for the line")
    check(time.monotonic() - started_leaving < 2.0, "within 2 s")
finally:
    tmux.stop()
    board.send_signal(signal.SIGCONT)
print("fault_board_stopped: ok")
