# The FLASH load at 57600 baud against a board that takes the host's bytes
# at the line rate: the load arrives whole, and the program hands the line
# its bytes in short runs instead of waking up for every character.
import os
import resource
import subprocess

from host_e2e import *

need_binaries(board=True)
work = work_dir()
MAKE_FILES = os.path.join(BIN, "board", "make_board_files")
RATE = 57600

folder = os.path.join(work, "board")
os.mkdir(folder)
subprocess.run([MAKE_FILES, folder, "1160", "16000"], check=True)
os.symlink(TARVIK, os.path.join(folder, "tarvik"))  # BOOT and FLASH from the program's folder
with open(os.path.join(folder, "load.scr"), "w") as f:
    f.write('5:"dir"\n10:exit\n')
path_file = os.path.join(folder, "path")
received = os.path.join(folder, "received")
board = started(subprocess.Popen([BOARD, "--line-rate", "--state", os.path.join(folder, "state"),
                                  "--path-file", path_file, "--log", received],
                                 stdout=subprocess.DEVNULL))
check(wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0),
      "the board is up on its pty")
pty = open(path_file).read().strip()

before = resource.getrusage(resource.RUSAGE_CHILDREN)
env = dict(os.environ, TARVIK_COM1=pty)
env.pop("TARVIK", None)
program = started(subprocess.Popen([os.path.join(folder, "tarvik"), "BR(%d)" % RATE, "S(load.scr)"], cwd=folder,
                                   env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT))
try:
    out, _ = program.communicate(timeout=120)
except subprocess.TimeoutExpired:
    program.kill()
    out, _ = program.communicate()
after = resource.getrusage(resource.RUSAGE_CHILDREN)
board.terminate()
board.wait()
out = out.decode("latin-1")
show_on_failure = lambda: out

check("Loading Flash-Utilities:" in out, "the utilities are loaded")
check("TARVIK SIM FLASH UTILITIES" in out and "++++" not in out, "they start without an error")
sent = os.path.getsize(received)
check(sent > 16000, "the board took the load's %d bytes" % sent)
# Each wait of the program is a voluntary context switch. At this rate a
# character takes 174 us: a wake-up for each would be one per byte; a run
# of a millisecond's bytes for each is about one per five.
woken = after.ru_nvcsw - before.ru_nvcsw
check(woken < sent // 2, "%d wake-ups for %d bytes sent" % (woken, sent))
