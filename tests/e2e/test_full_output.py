# Plain output onto a full disk (/dev/full) is not cut silently: standard
# error says so and the status is 1, not the 0 of a session that went well.
import os
import signal
import subprocess
import time

from host_e2e import *

need_binaries()
work = work_dir()
env = dict(os.environ, TARVIK_SIM_STATE=os.path.join(work, "state"))
for name in ["TARVIK", "TARVIK_COM1", "TARVIK_COM2", "TARVIK_COM3", "TARVIK_COM4"]:
    env.pop(name, None)
# A first run leaves the utilities in the board, so that the second boots
# at once and its session is otherwise good.
with open(os.path.join(work, "exit.scr"), "w") as f:
    f.write("3:exit\n")
first = subprocess.run([TARVIK, "B(57600)", "S(exit.scr)"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=env, cwd=work, timeout=60)
check(first.returncode == 0, "a first run loads the board")
program = started(subprocess.Popen([TARVIK, "B(57600)"], stdin=subprocess.DEVNULL, stdout=open("/dev/full", "wb"),
                                   stderr=subprocess.PIPE, env=env))
time.sleep(1.5)
program.send_signal(signal.SIGTERM)
check(ended(program), "SIGTERM ends the program")
said = program.stderr.read().decode()
check("tarvik: standard output is incomplete: No space left on device" in said, "stderr says so: " + said.strip())
check(program.returncode == 1, "with status 1 (%d)" % program.returncode)
