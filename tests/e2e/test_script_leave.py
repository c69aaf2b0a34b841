# A long script left from the keyboard: the status line says how, F1 (or
# Alt-1) opens the exit dialog while the script runs, n lets it go on, y
# ends the program with status 0; other keys are still discarded.
import os

import host_e2e
from host_e2e import TARVIK, Tmux, check, need_binaries, wait_until, work_dir

need_binaries()
work = work_dir()
with open(os.path.join(work, "long.scr"), "w") as f:
    f.write("30000:exit\n")
rc = os.path.join(work, "rc")
tmux = Tmux("script-leave", columns=80, rows=26)
host_e2e.show_on_failure = lambda: tmux.tmux("capture-pane", "-p", "-t", "t", check_rc=False)


def status():
    return tmux.lines()[25]


try:
    tmux.start("cd %s && env -u TARVIK_COM1 LANG=C.UTF-8 TARVIK_SIM_STATE=%s/state %s 'B(57600)' "
               "'S(long.scr)'; echo $? > %s; sleep 600" % (work, work, TARVIK, rc))
    check(wait_until(lambda: "SCRIPT (F1 leaves)" in status(), 20),
          "while the script runs the status line says how to leave: %r" % status())
    check(tmux.shows("TARVIK SIM FLASH UTILITIES"), "after the boot")

    tmux.keys("q", "Escape", "C-c", "F2")
    check(not any(l.startswith("Input File") for l in tmux.lines()[:3]), "F2 opens no dialog")
    tmux.keys("F1")
    check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK (Y/N) ? N")), "F1 opens the exit dialog")
    tmux.keys("n")
    check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK (Y/N) ? n")), "n answers it")
    check("SCRIPT (F1 leaves)" in status() and not os.path.exists(rc), "and the script goes on")
    tmux.keys("M-1")
    check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK (Y/N) ? N")), "Alt-1 opens it too")
    tmux.keys("y")
    check(wait_until(lambda: os.path.exists(rc) and open(rc).read().strip() != "", 10), "y ends the program")
    check(open(rc).read().strip() == "0", "with status 0")
finally:
    tmux.stop()
