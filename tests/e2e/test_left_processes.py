"""An end-to-end test leaves nothing running, however it ends: a failed
check, SIGTERM (the runner stopped), Ctrl-C, or SIGKILL (a CTest time-out).
A test of the shared helpers starts a program as the tests start boards,
and a tmux server with a program in its pane; each is gone soon after the
test."""
import os
import signal
import subprocess
import sys

from host_e2e import _alive, _start_time, check, need_binaries, wait_until, work_dir

TEST = '''
import subprocess, sys, time
from host_e2e import Tmux, check, started
board = started(subprocess.Popen(["sleep", "600"]))
tmux = Tmux("left")
tmux.start("sleep 600")
pane = tmux.tmux("list-panes", "-F", "#{pane_pid}").strip()
with open(sys.argv[2], "w") as f:
    f.write("%d %s %s\\n" % (board.pid, pane, tmux.socket))
if sys.argv[1] == "fail":
    check(False, "a check fails")
time.sleep(600)
'''


def tmux_server_runs(socket):
    return subprocess.run(["tmux", "-L", socket, "list-sessions"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def main():
    need_binaries()
    work = work_dir()
    script = os.path.join(work, "a_test.py")
    with open(script, "w") as f:
        f.write(TEST)
    for how in ("fail", signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL):
        name = how if how == "fail" else signal.Signals(how).name
        noted = os.path.join(work, "noted-%s" % name)
        test = subprocess.Popen([sys.executable, script, "fail" if how == "fail" else "wait", noted],
                                stdout=subprocess.DEVNULL)
        try:
            check(wait_until(lambda: os.path.exists(noted) and open(noted).read().endswith("\n"), 10),
                  "%s: the test has started its programs" % name)
            board, pane, socket = open(noted).read().split()
            board_start, pane_start = _start_time(int(board)), _start_time(int(pane))
            if how != "fail":
                test.send_signal(how)
            test.wait(timeout=10)
            check(wait_until(lambda: not _alive(int(board), board_start), 5),
                  "%s: the program the test started has ended" % name)
            check(wait_until(lambda: not _alive(int(pane), pane_start), 5),
                  "%s: the program in its tmux pane has ended" % name)
            check(wait_until(lambda: not tmux_server_runs(socket), 5),
                  "%s: and its tmux server" % name)
        finally:
            if test.poll() is None:
                test.kill()
                test.wait()


if __name__ == "__main__":
    main()
