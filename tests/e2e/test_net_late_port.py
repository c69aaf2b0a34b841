# A network port whose server comes up after the program: the boot waits
# for the first connection (said on standard error, or on the status line),
# then wakes the board and loads it; while it waits, F1, Ctrl-C and
# SIGTERM end the program.
import os
import shutil
import signal
import subprocess
import time

from host_e2e import *
from lab_e2e import *

need_binaries(board=True)
work = work_dir()
examples = os.path.join(work, "examples")
shutil.copytree(os.path.join(SRC, "examples"), examples)

# ---- ser2net started three seconds after the program: the board is booted ----------
board = Board(work, "late")
server = Ser2net(work, board.path)
server.stop()  # its ports are known; it comes up later
out_path = os.path.join(work, "late.out")
program = started(subprocess.Popen([TARVIK, "B(57600)", "S(boot-and-exit.scr)"], cwd=examples,
                                   stdin=subprocess.DEVNULL, stdout=open(out_path, "wb"),
                                   stderr=subprocess.PIPE,
                                   env=dict(os.environ, TARVIK_COM1=server.rfc2217())))
time.sleep(3.0)
check(program.poll() is None, "the program waits while the server is down")
server.start()
check(ended(program, 60), "the program ends once the script is done")
said = program.stderr.read().decode()
out = open(out_path, "rb").read().decode("latin-1")
check(program.returncode == 0, "status 0: %d\n%s%s" % (program.returncode, said, out))
check("waiting for the first connection before the boot" in said, "standard error says why it waits: " + said)
check("TARVIK SIM FLASH UTILITIES 1.0" in out, "the board is booted and its utilities run once connected:\n" + out)
server.stop()
board.stop()

# ---- Leaving while it waits -------------------------------------------------------
address = "rfc2217://127.0.0.1:%d" % free_port()  # nothing listens
program = started(start([], {"TARVIK_COM1": address}))
time.sleep(1.0)
program.send_signal(signal.SIGTERM)
check(ended(program, 2) and program.returncode == 3,
      "SIGTERM ends the wait with status 3, a port that never connected (%s)" % program.returncode)

for key in ("F1", "C-c"):
    tmux = Tmux("late-" + key, 80, 24)
    show_on_failure = tmux.text
    try:
        tmux.start("TARVIK_COM1=%s %s; echo END-OF-RUN; sleep 60" % (address, TARVIK))  # at 80 columns the whole state fits
        check(tmux.shows("COM1 waiting to connect: connection refused - trying again every second", 8),
              "the status line says the boot waits for the first connection")
        tmux.keys(key, pause=0)
        check(tmux.shows("END-OF-RUN", 2), key + " ends the program while it waits")
    finally:
        tmux.stop()
