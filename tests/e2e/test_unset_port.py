# A port chosen on the command line whose TARVIK_COMn is not set: after
# "ILLEGAL OR UNINSTALLED COM LINE" the program says so, and does not send
# the user to another port's device, in a terminal and without one.
import os
import subprocess

import host_e2e
from host_e2e import TARVIK, Tmux, check, need_binaries, work_dir

need_binaries()
work = work_dir()
missing = os.path.join(work, "ttyUSB9")

tmux = Tmux("unset-port")
host_e2e.show_on_failure = lambda: tmux.text()
try:
    tmux.start("env -u TARVIK_COM2 LANG=C.UTF-8 TARVIK_COM1=%s %s 2; echo status=$?; sleep 600"
               % (missing, TARVIK))
    check(tmux.shows("status=", 10), "the program ends")
    shown = tmux.text()
    check("ILLEGAL OR UNINSTALLED COM LINE" in shown, "the line error stays readable")
    check("TARVIK_COM2 is not set" in shown, "and the cause: TARVIK_COM2 is not set")
    check(missing not in shown, "COM1's device is not named")
    check("status=3" in shown, "status 3")
finally:
    tmux.stop()

env = {k: v for k, v in os.environ.items() if not k.startswith("TARVIK")}
env["TARVIK_COM1"] = missing
result = subprocess.run([TARVIK, "2"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, env=env, timeout=20)
last = result.stderr.decode().strip().split("\n")[-1]
check(result.returncode == 3 and "TARVIK_COM2 is not set" in last,
      "without a terminal the last word on standard error is the cause (%r)" % last)
