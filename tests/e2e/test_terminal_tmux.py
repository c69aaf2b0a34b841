"""The terminal walk (terminal_walk.py) with the Linux program in tmux on
the built-in board."""
import os

from host_e2e import TARVIK, need_binaries, work_dir
from terminal_walk import Launcher, walk

need_binaries()
work = work_dir()
state = os.path.join(work, "sim-board.state")


def command(args):
    return ("env -u TARVIK_COM2 LANG=C.UTF-8 TARVIK_COM1=sim TARVIK_SIM_STATE=%s %s %s < /dev/tty"
            % (state, TARVIK, args))


walk(work, Launcher("terminal-walk", command, "'BR(57600)'", "'BR(57600)' 'SCRIPT(run.scr)'",
                    status="COM1 built-in board"))
