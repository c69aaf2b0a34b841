# TARVIK_TRACE names a file that a slip of the hand can make anything: a
# FIFO no one reads, a symbolic link, the board's FLASH, a device. None of
# them hangs the start or is changed; a trace that cannot be written whole
# is said as a capture is.
import os
import resource
import signal
import subprocess
import time

from host_e2e import *

need_binaries()
work = work_dir()


def run(trace, seconds=1.5, limit=None):
    """The built-in board with TARVIK_TRACE=trace and no terminal, for a
    while; its standard error."""
    def limited():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    env = dict(os.environ, TARVIK_TRACE=trace, TARVIK_SIM_STATE=os.path.join(work, "state"))
    for name in ["TARVIK", "TARVIK_COM1", "TARVIK_COM2", "TARVIK_COM3", "TARVIK_COM4"]:
        env.pop(name, None)
    program = started(subprocess.Popen([TARVIK], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, env=env, preexec_fn=limited))
    time.sleep(seconds)
    program.send_signal(signal.SIGTERM)
    check(ended(program, 3), trace + ": the program starts and SIGTERM ends it")
    return program.stderr.read().decode()


flash_text = b"the board's FLASH image\n" * 10

refused = [
    ("a FIFO with no reader", "fifo", "not a regular file"),
    ("a symbolic link", "link", "a symbolic link"),
    ("a file that is not a trace", "FLASH", "exists and is not a trace"),
    ("a device", "/dev/full", "not a regular file"),
    ("a folder", "folder", "Is a directory"),
]
os.mkfifo(os.path.join(work, "fifo"))
os.mkdir(os.path.join(work, "folder"))
with open(os.path.join(work, "FLASH"), "wb") as f:
    f.write(flash_text)
with open(os.path.join(work, "target"), "wb") as f:
    f.write(flash_text)
os.symlink(os.path.join(work, "target"), os.path.join(work, "link"))
for what, name, reason in refused:
    path = name if name.startswith("/") else os.path.join(work, name)
    said = run(path)
    check(("tarvik: trace %s: %s" % (path, reason)) in said, what + " is refused and named: " + said.strip())
for name in ("FLASH", "target"):
    check(open(os.path.join(work, name), "rb").read() == flash_text, name + " is left as it was")

# A new file, and a trace written again over the last one.
trace = os.path.join(work, "trace.txt")
said = run(trace)
first = open(trace).read()
# The run is ended during the boot, which the end says; nothing else.
said = "".join(line for line in said.splitlines(True) if "while the boot was under way" not in line)
check("tarvik:" not in said and " COM1 -> " in first and " COM1 <- " in first,
      "a new file gets the trace both ways: " + said.strip())
run(trace)
check(open(trace).read().count(" COM1 -> ") > 0, "an earlier trace is written over")

# A write that fails (here the file-size limit; a full disk is the same).
said = run(os.path.join(work, "short.txt"), seconds=2.5, limit=2048)
check("tarvik: trace file %s is incomplete: " % os.path.join(work, "short.txt") in said
      and "lines could not be written (File too large)" in said,
      "a trace that cannot be written whole is said at the end: " + said.strip())
