"""Files that are not what they seem, and a disk that fills. The built-in
board's state file (TARVIK_SIM_STATE) naming a FIFO, a link to /dev/zero
or a large sparse file: the start goes on at once with a fresh board, the
reason is said, and the name is left as it was. A capture on a small
tmpfs that fills (a file-size limit where mounting is refused): the file
holds the start of the session with no hole, the status line says the
capture is failing and how many bytes were lost, and standard error says
it at the end. F2 with /dev/zero is refused at once."""
import atexit
import os
import re
import signal
import stat
import subprocess
import time

import host_e2e
from host_e2e import (Device, TARVIK, Tmux, check, ended, need_binaries, noted, started,
    system_program, wait_until, work_dir)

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

# ---- A capture that fills the disk ----------------------------------------------------
full = os.path.join(work, "full")
os.mkdir(full)
mount = system_program("mount")
mounted = mount is not None and subprocess.run([mount, "-t", "tmpfs", "-o", "size=64k", "tmpfs", full],
                                               stderr=subprocess.DEVNULL).returncode == 0
if mounted:
    atexit.register(subprocess.run, [system_program("umount") or "umount", "-l", full])
    limit = ""
else:
    print("note: mounting a tmpfs was refused (or there is no mount); a file-size limit of 64 KiB stands in for the full disk")
    limit = "ulimit -f 64\n"
device = Device(os.path.join(work, "ttyUSB0"))
with open(os.path.join(work, "cap.scr"), "w") as f:
    f.write("5:outp full/cap.txt\n")
wrapper = os.path.join(work, "run.sh")
with open(wrapper, "w") as f:
    f.write("cd %s\n%senv LANG=C.UTF-8 TARVIK_COM1=%s %s 'B(57600)' 'S(cap.scr)' 2> %s/err < /dev/tty\n"
            % (work, limit, device.link, TARVIK, work))
    f.write("echo $? > %s/rc\nsleep 600\n" % work)
tmux = Tmux("full", columns=120)
host_e2e.show_on_failure = lambda: tmux.tmux("capture-pane", "-p", "-t", "t", check_rc=False)
try:
    tmux.start("bash " + wrapper)
    status = lambda: tmux.lines()[25]
    check(wait_until(lambda: "CAPTURE" in status(), 15), "the script switches capture on")
    data = b"".join(b"%05d THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG\r\n" % i for i in range(2400))
    for at in range(0, len(data), 4096):
        device.send(data[at:at + 4096])
        time.sleep(0.01)
    check(tmux.shows("02399 THE QUICK", 20), "the whole session is shown")
    shown = re.search(r"CAPTURE FAILING: (\d+) bytes lost", status())
    check(shown is not None, "the status line says the capture is failing: " + status())

    tmux.keys("F2")
    check(tmux.shows("Input File:"), "F2 asks for a file to send")
    tmux.type("/dev/zero")
    tmux.keys("Enter", pause=1.0)
    check(tmux.shows("FILE NOT FOUND", 3), "/dev/zero is no file to send")
    tmux.keys("F1", pause=0.5)
    check(tmux.shows("EXIT TARVIK (Y/N) ?", 3), "and F1 works at once")
    tmux.keys("y")
    check(noted(os.path.join(work, "rc"), 10) is not None, "y ends the program")
    said = re.search(r"capture file (.*) is incomplete: (\d+) bytes could not be written",
                     open(os.path.join(work, "err")).read())
    check(said is not None and said.group(1).endswith("full/cap.txt"),
          "standard error says it at the end: " + open(os.path.join(work, "err")).read().strip())
    lost = int(said.group(2))
    check(lost >= int(shown.group(1)), "with every byte lost (%d, %s on the status line)" % (lost, shown.group(1)))
    expected = data.replace(b"\n", b"\r\n")
    kept = open(os.path.join(full, "cap.txt"), "rb").read()
    check(len(kept) > 0 and expected.startswith(kept), "the file holds the session's start with no hole (%d bytes)" % len(kept))
    check(len(kept) + lost == len(expected), "and the bytes lost are the rest of it (%d + %d of %d)"
          % (len(kept), lost, len(expected)))
finally:
    tmux.stop()
    device.close()
