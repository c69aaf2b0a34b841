# A board or a network connection lost in the middle of the load: the
# screen shows the PC's CONFIGURATION ERROR!, which usually means a wrong
# rate, so standard error (the status line with a terminal) says that the
# line was lost during the boot.
import os
import signal
import subprocess
import time

from host_e2e import *
from lab_e2e import *

need_binaries(board=True)
work = work_dir()
LOST = "tarvik: COM1 was lost during the boot: start again once it is back"


def load_cut(name, board, address, cut):
    """The program loading at 2400 baud through address, the line cut by
    cut() once the load has begun (the board has had more than BOOT, 1093
    bytes, and the load's first packets); its screen and standard error."""
    out = os.path.join(work, name + ".out")
    program = started(subprocess.Popen([TARVIK, "B(2400)"], stdin=subprocess.DEVNULL, stdout=open(out, "wb"),
                                       stderr=subprocess.PIPE, env=dict(os.environ, TARVIK_COM1=address)))
    check(wait_until(lambda: os.path.exists(board.log) and os.path.getsize(board.log) > 1500, 60),
          name + ": the load begins")
    cut()
    check(wait_until(lambda: b"CONFIGURATION ERROR!" in open(out, "rb").read(), 10),
          name + ": the load fails on the screen")
    program.send_signal(signal.SIGTERM)
    check(ended(program), name + ": SIGTERM ends the program")
    return program.stderr.read().decode()


board = Board(work, "pty")
said = load_cut("pty", board, board.path, board.stop)
check(LOST in said, "a board that vanishes during the load is said as a lost line: " + said.strip())

board = Board(work, "net")
server = Ser2net(work, board.path)
said = load_cut("net", board, server.rfc2217(), server.stop)
check(LOST in said, "a connection lost during the load is said as a lost line: " + said.strip())
board.stop()
