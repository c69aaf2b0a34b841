# 115200 baud, divisor 1, on every kind of line: against a board that takes
# the host's bytes at the line rate (the boot, the FLASH load and a second
# start that finds the utilities loaded), and through ser2net, whose device
# is set to the rate the program chose. A rate above it is refused with the
# list of rates.
import os
import subprocess
import time

from host_e2e import *
from lab_e2e import SPEEDS, Board, Ser2net

need_binaries(board=True)
work = work_dir()
MAKE_FILES = os.path.join(BIN, "board", "make_board_files")

folder = os.path.join(work, "board")
os.mkdir(folder)
subprocess.run([MAKE_FILES, folder, "1160", "6000"], check=True)
os.symlink(TARVIK, os.path.join(folder, "tarvik"))
with open(os.path.join(folder, "dir.scr"), "w") as f:
    f.write('5:"dir"\n10:exit\n')


def session(address, args=("B(115200)", "S(dir.scr)"), seconds=60):
    env = {"TARVIK_COM1": address} if address else {}
    program = started(start(list(args), env, stdout=subprocess.PIPE, cwd=folder))
    try:
        out, err = program.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        program.kill()
        out, err = program.communicate()
    return program.returncode, (out + err).decode("latin-1")


# ---- The command line ---------------------------------------------------------
status, out = session(None, ["B(115201)"])
check(status == 2 and "ILLEGAL BAUDRATE VALUE" in out and "115200" in out and "57600" in out,
      "B(115201) is refused with the list of rates:\n" + out)

# ---- A tty at the line rate ---------------------------------------------------
board = Board(work, "wire", args=("--line-rate",))
status, first = session(board.path)
check(status == 0 and "USING COM1: AT 115200 BAUD" in first and "Loading Flash-Utilities:" in first
      and "FLASH: 0 LINES" in first and "++++" not in first,
      "at 115200 the line-rate board boots, loads and answers:\n" + first)
time.sleep(0.5)  # the board resets once it has seen the pty closed
status, second = session(board.path)
check(status == 0 and "Loading Flash-Utilities:" not in second and "FLASH: 0 LINES" in second,
      "a second start at 115200 finds the utilities loaded:\n" + second)
board.stop()

# ---- Through ser2net ----------------------------------------------------------
board = Board(work, "lab", args=("--line-rate",))
server = Ser2net(work, board.path)
try:
    program = started(start(["B(115200)"], {"TARVIK_COM1": server.rfc2217()}, cwd=folder))
    check(wait_until(lambda: SPEEDS.get(board.baud()) == 115200, 10),
          "rfc2217://: the board's pty is set to 115200 (%s)" % SPEEDS.get(board.baud()))
    program.terminate()
    check(ended(program), "SIGTERM ends the program")
    server.released(board.path)
    status, out = session(server.rfc2217())
    check(status == 0 and "FLASH: 0 LINES" in out and "++++" not in out,
          "rfc2217:// at 115200: the board boots and answers:\n" + out)
finally:
    server.stop()
    board.stop()
