#!/usr/bin/env bash
# Files that are not what they seem. The built-in board's state file
# (TARVIK_SIM_STATE) naming a FIFO, a link to /dev/zero or a large sparse
# file: the start goes on at once with a fresh board, the reason is said,
# and the name is left as it was.
set -euo pipefail
export PYTHONPATH="$(dirname "$0")${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - <<'PY'
import os, signal, stat, subprocess, time
from host_e2e import *

need_binaries()
work = work_dir()


def run(args, env_extra, name):
    err = os.path.join(work, name + ".err")
    out = os.path.join(work, name + ".out")
    env = dict(os.environ, **env_extra)
    for port in ["TARVIK", "TARVIK_COM1", "TARVIK_COM2", "TARVIK_COM3", "TARVIK_COM4"]:
        env.pop(port, None)
    program = started(subprocess.Popen([TARVIK] + args, env=env, cwd=work,
                                       stdin=subprocess.DEVNULL, stdout=open(out, "wb"),
                                       stderr=open(err, "wb")))
    return program, lambda: open(err).read(), lambda: open(out, "rb").read()


# ---- The board's state file ---------------------------------------------------------
os.mkfifo(os.path.join(work, "fifo.state"))
os.symlink("/dev/zero", os.path.join(work, "zero.state"))
with open(os.path.join(work, "sparse.state"), "wb") as f:
    f.truncate(1 << 30)
for name, reason in [("fifo", "not a regular file"), ("zero", "not a regular file"),
                     ("sparse", "larger than a board's state")]:
    state = os.path.join(work, name + ".state")
    found = os.lstat(state)
    program, err, out = run(["B(57600)"], {"TARVIK_SIM_STATE": state}, name)
    check(wait_until(lambda: b"TARVIK SIM FLASH UTILITIES" in out(), 30),
          name + ": the board boots from empty")
    check(("board state %s: %s, the board starts empty" % (state, reason)) in err(),
          name + ": and the reason is said: " + err().strip())
    program.send_signal(signal.SIGTERM)
    check(ended(program, 5), name + ": SIGTERM ends it")
    now = os.lstat(state)
    check(stat.S_IFMT(now.st_mode) == stat.S_IFMT(found.st_mode) and now.st_size == found.st_size,
          name + ": the name is left as it was")
PY
