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
program = started(subprocess.Popen([TARVIK], stdin=subprocess.DEVNULL, stdout=open("/dev/full", "wb"),
                                   stderr=subprocess.PIPE, env=env))
time.sleep(1.5)
program.send_signal(signal.SIGTERM)
check(ended(program), "SIGTERM ends the program")
said = program.stderr.read().decode()
check("tarvik: standard output is incomplete: No space left on device" in said, "stderr says so: " + said.strip())
check(program.returncode == 1, "with status 1 (%d)" % program.returncode)
