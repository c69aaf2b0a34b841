# More keys typed during the boot than the BIOS buffer holds: the program
# does not spin while the boot reads none of them, and they reach the
# terminal afterwards.
import os
import time

from host_e2e import *

need_binaries()
tmux = Tmux("boot-keys", 100, 30)
show_on_failure = tmux.text
try:
    # At 300 baud the built-in board's boot and load take minutes.
    tmux.start("exec %s 'B(300)'" % TARVIK)
    check(tmux.shows("USING COM1: AT 300 BAUD"), "the boot has begun")
    tmux.type("k" * 30, pause=0)
    time.sleep(1.0)
    pid = int(tmux.tmux("display-message", "-p", "#{pane_pid}").strip())
    before = cpu_ticks(pid)
    time.sleep(2.0)
    used = cpu_ticks(pid) - before
    check(used < 0.25 * 2 * os.sysconf("SC_CLK_TCK"),
          "30 keys kept during the boot cost no spinning (%d ticks in 2 s)" % used)
finally:
    tmux.stop()
