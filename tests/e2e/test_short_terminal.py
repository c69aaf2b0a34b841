# The program in the terminal size most terminals open at, 80x24: the rows
# of the PC screen around the cursor above the status line, which always
# says how to leave; the exit dialog in view when it opens; a terminal too
# small to work in asked to be made larger.
import os

import host_e2e
from host_e2e import TARVIK, Tmux, check, need_binaries, wait_until, work_dir

need_binaries()
work = work_dir()
state = os.path.join(work, "sim-board.state")
tmux = Tmux("short", columns=80, rows=24)
host_e2e.show_on_failure = lambda: tmux.tmux("capture-pane", "-p", "-t", "t", check_rc=False)


def last_screen_row():
    return tmux.lines()[22]


try:
    tmux.start("env -u TARVIK_COM1 LANG=C.UTF-8 TARVIK_SIM_STATE=%s %s 'B(57600)'; sleep 600"
               % (state, TARVIK))
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 20), "the board comes up in an 80x24 terminal")
    status = tmux.lines()[23]
    check(status.startswith("COM1 built-in board 57600 8N1") and status.rstrip().endswith("F1 exit  F2 send  F3 capture"),
          "the status line on the last row says how to leave: %r" % status)

    # The board's output runs past the terminal's rows: the row being written
    # stays in view.
    for _ in range(3):
        tmux.type("help")
        tmux.keys("Enter")
    check(wait_until(lambda: last_screen_row().startswith(">") and tmux.text().count("> help") >= 2),
          "the prompt written on the screen's last row is shown")
    check(tmux.lines()[21].startswith("mem <addr>"), "with the rows above it")

    tmux.keys("F1")
    check(wait_until(lambda: any(l.startswith("EXIT TARVIK (Y/N) ? N") for l in tmux.lines()[:3])),
          "the exit dialog at the top of the screen comes into view")
    tmux.keys("n")
    check(wait_until(lambda: last_screen_row().startswith(">")), "and the prompt again after it")

    tmux.resize(79, 24)
    check(tmux.shows("Please make the terminal at least 80x10 (it is 79x24)."),
          "fewer than 80 columns ask for a larger terminal")
    tmux.resize(80, 10)
    check(wait_until(lambda: tmux.lines()[8].startswith(">") and "F1 exit" in tmux.lines()[9]),
          "ten rows still show the prompt and the status line")
    tmux.keys("F1", "y")
    check(wait_until(lambda: "EXIT TARVIK" not in tmux.text() and "F1 exit" not in tmux.text(), 10),
          "F1 and y leave")
finally:
    tmux.stop()
