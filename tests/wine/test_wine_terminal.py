"""The terminal walk (tests/e2e/terminal_walk.py) with tarvik.exe under
wine in a tmux pane, on COM1: wine's COM1 is mapped
(HKLM\\Software\\Wine\\Ports, set up by scripts/windows.sh) to a link that
this test points at the pty of tarvik-board. The board takes the
program's bytes at the line rate while the rest waits in the pty, as in an
adapter's driver; the first start boots it at 9600 baud and loads the
utilities, the second finds them there. File names are matched without
regard to case, as on Windows.

What wine cannot show: DTR and RTS (a pty has no modem lines, so the
board's reset on DTR is not seen here), a console window's resize (wine's
console on a terminal sends no resize events), and the console modes and
code page of a real console window (each wine program gets a console of
its own on the terminal; what this test sees put back is the terminal's
settings), nor the screen the console showed before the program (wine's
console on a terminal does not draw it again when the program gives back
the screen buffer it found)."""
import os
import subprocess

from host_e2e import check, skip, started, wait_until, work_dir
from terminal_walk import Launcher, walk

exe = os.path.join(os.environ["TARVIK_WIN_BIN"], "tarvik.exe")
board = os.environ.get("TARVIK_BOARD", "")
com1_link = os.environ.get("TARVIK_WINE_COM1", "")
if not os.path.exists(exe) or not os.path.exists(board):
    skip("tarvik.exe or tarvik-board is not built")
if not com1_link:
    skip("wine's COM1 is not mapped (scripts/windows.sh maps it)")

work = work_dir()
board_state = os.path.join(work, "board.state")
pty_path = os.path.join(work, "pty")
started(subprocess.Popen([board, "--line-rate", "--state", board_state, "--path-file", pty_path],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
check(wait_until(lambda: os.path.exists(pty_path) and os.path.getsize(pty_path) > 0), "tarvik-board serves a pty")
pty = open(pty_path).read().strip()
if os.path.lexists(com1_link):
    os.unlink(com1_link)
os.symlink(pty, com1_link)
for name in ("BOOT", "FLASH"):
    os.symlink(os.path.join(os.environ["TARVIK_WIN_BIN"], name), os.path.join(work, name))
os.symlink(exe, os.path.join(work, "tarvik.exe"))


def command(args):
    return "TARVIK_COM1=COM1 wine ./tarvik.exe %s" % args


# wine's console host puts the terminal back when it ends, which may be a
# moment after the program's own process: up to 5 s.
SETTLE = "for i in $(seq 50); do [ \"$(stty -g)\" = \"$(cat before)\" ] && break; sleep 0.1; done\n"

try:
    walk(work, Launcher("wine-walk", command, "", "'B(57600)' 'SCRIPT(run.scr)'", status="COM1 9600 8N1",
                        send_name="SEND.TXT", settle=SETTLE, seconds=60))
finally:
    if os.path.lexists(com1_link):
        os.unlink(com1_link)
