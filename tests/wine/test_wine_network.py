"""tarvik.exe under wine on a board in a lab: COM1 is rfc2217:// to Debian's
ser2net on 127.0.0.1, exporting the pty of tarvik-board --line-rate. With
the server down the program waits for the first connection before the
boot, says so on the status line and tries again until the server is up
(F1 ends it meanwhile). Then the board boots, the
utilities are loaded, the rate the program chose reaches the board's pty,
and the terminal works until F1 ends it. The line goes through Winsock as
on Windows; what wine cannot show is a Windows network stack's own
behaviour (keep-alive timing, a lost route)."""
import os

import host_e2e
import lab_e2e
from host_e2e import Tmux, check, skip, wait_until, work_dir
from lab_e2e import SPEEDS, Board, Ser2net

exe = os.path.join(os.environ["TARVIK_WIN_BIN"], "tarvik.exe")
lab_e2e.BOARD = os.environ.get("TARVIK_BOARD", "")
if not os.path.exists(exe) or not os.path.exists(lab_e2e.BOARD):
    skip("tarvik.exe or tarvik-board is not built")

work = work_dir()
for name in ("BOOT", "FLASH"):
    os.symlink(os.path.join(os.environ["TARVIK_WIN_BIN"], name), os.path.join(work, name))
os.symlink(exe, os.path.join(work, "tarvik.exe"))
board = Board(work, "lab")
server = Ser2net(work, board.path)
server.stop()  # down at first: the program finds the port refused


def launch(tmux, args):
    wrapper = os.path.join(work, "run.sh")
    with open(wrapper, "w") as f:
        f.write("cd %s\nTARVIK_COM1=%s wine ./tarvik.exe %s\necho $? > rc\nsleep 600\n"
                % (work, server.rfc2217(), args))
    tmux.start("bash %s" % wrapper)


tmux = Tmux("wine-network")
host_e2e.show_on_failure = lambda: tmux.text()
status = lambda: tmux.lines()[25]
try:
    # With the server down the boot waits for the first connection, and
    # F1 still ends the program. At 80 columns the address gives way to
    # how to leave.
    waiting = lambda: (status().startswith("COM1 waiting to connect: connection refused - trying again every second")
                       and "F1 exit" in status())
    launch(tmux, "'B(57600)'")
    check(wait_until(waiting, 30), "the wait for the first connection is said on the status line: " + status())
    tmux.keys("F1")
    rc = os.path.join(work, "rc")
    check(wait_until(lambda: os.path.exists(rc) and os.path.getsize(rc) > 0, 30), "F1 ends the program while it waits")
    tmux.stop()
    os.unlink(rc)

    # A server that comes up late: the boot waits for it and is not lost.
    launch(tmux, "'B(57600)'")
    check(wait_until(waiting, 30), "the wait is said again: " + status())
    server.start()
    check(tmux.shows("Loading Flash-Utilities", 60), "through rfc2217:// the board boots once the server is up")
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 60), "the flash utilities are loaded and come up")
    check(wait_until(lambda: status().startswith("COM1 57600 8N1  %s" % server.rfc2217())),
          "the status line names the address and the rate: " + status())
    check(wait_until(lambda: SPEEDS.get(board.baud()) == 57600, 5),
          "the rate the program chose is the board's pty's")
    tmux.type("write through the lab")
    tmux.keys("Enter")
    tmux.type("read")
    tmux.keys("Enter")
    check(tmux.shows("through the lab"), "typed commands reach the board and it answers")

    tmux.keys("F1")
    check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK")), "F1 asks")
    tmux.keys("y")
    check(wait_until(lambda: os.path.exists(rc) and os.path.getsize(rc) > 0, 30), "the program ends after Y")
    check(open(rc).read().strip() == "0", "with exit status 0")
finally:
    tmux.stop()
    server.stop()
    board.stop()
