# Names from outside (a device's path, the trace's, the board state file's,
# a network address, the process name of a device's holder, which any user
# sets with prctl) reach standard error with their control bytes escaped:
# none can set the terminal's title or forge a line of its own.
import ctypes
import fcntl
import os
import pty
import signal
import subprocess
import sys
import time

from host_e2e import *

need_binaries()
work = work_dir()
TITLE = "\x1b]0;PWNED\x07"
SHOWN = "\\x1B]0;PWNED\\x07"
NASTY = [("OSC", TITLE.encode(), SHOWN), ("8-bit CSI", b"\x9b2J", "\\x9B2J"),
         ("UTF-8 CSI", b"\xc2\x9b2J", "\\xC2\\x9B2J"), ("invalid UTF-8", b"\xff\xfe", "\\xFF\\xFE"),
         ("newline", b"\n++++ ERROR", "\\x0A++++ ERROR")]


def stderr_of(env, seconds=1.0):
    env = dict(env)
    env.setdefault("TARVIK_SIM_STATE", os.path.join(work, "state"))
    program = started(start([], env))
    time.sleep(seconds)
    program.send_signal(signal.SIGTERM)
    ended(program)
    return program.stderr.read()


def clean(said, what, shown):
    text = said.decode("utf-8", "surrogateescape")
    check(shown in text and not any(b in said for b in (b"\x1b", b"\x07", b"\x9b", b"\xff"))
          and b"\n++++" not in said, what + ": escaped on stderr: " + repr(text))


def fsencoded(raw):
    return os.fsdecode(raw)  # the bytes as they are, in a name


for kind, raw, shown in NASTY:
    name = fsencoded(raw)
    clean(stderr_of({"TARVIK_COM1": os.path.join(work, "tty" + name)}), kind + " in a device path", shown)
    clean(stderr_of({"TARVIK_COM1": "rfc2217://host" + name + ":1"}), kind + " in a network address", shown)
    clean(stderr_of({"TARVIK_TRACE": os.path.join(work, "no-folder" + name, "trace")}), kind + " in the trace's path",
          shown)
    folder = os.path.join(work, "state" + name)
    os.makedirs(folder, exist_ok=True)  # a folder where the state file should be
    clean(stderr_of({"TARVIK_SIM_STATE": folder}), kind + " in the board state file's name", shown)

# The holder of a device's lock, named by the process name it set itself.
master, slave = pty.openpty()
path = os.ttyname(slave)
holder = started(subprocess.Popen([sys.executable, "-c", """
import ctypes, fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.flock(fd, fcntl.LOCK_EX)
ctypes.CDLL(None).prctl(15, ctypes.c_char_p(sys.argv[2].encode("latin-1")), 0, 0, 0)
print("held", flush=True)
time.sleep(60)
""", path, TITLE], stdout=subprocess.PIPE))
check(holder.stdout.readline().strip() == b"held", "a process with a terminal control in its name holds the device")
said = stderr_of({"TARVIK_COM1": path})
clean(said, "the holder's process name", SHOWN)
holder.kill()
holder.wait()
os.close(slave)
os.close(master)
