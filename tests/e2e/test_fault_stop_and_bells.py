"""The host terminal under attack. SIGSTOP (as a debugger attaching) and
fg in an interactive shell, which puts its own terminal settings back
meanwhile: the program takes the terminal again, so F1 works and typed
text is not echoed. A bell storm from the target (20 000 BEL bytes)
rings the host's bell only a few times a second."""
import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import time

import host_e2e
from host_e2e import (Device, TARVIK, Tmux, check, ended, need_binaries, noted, started,
    wait_until, work_dir)

need_binaries()
work = work_dir()

# ---- SIGSTOP, then fg ---------------------------------------------------------------
device = Device(os.path.join(work, "ttyUSB0"))
tmux = Tmux("stop", columns=100)
host_e2e.show_on_failure = lambda: tmux.tmux("capture-pane", "-p", "-t", "t", check_rc=False)
try:
    tmux.start("env -u PROMPT_COMMAND PS1='$ ' bash --norc --noprofile -i")
    time.sleep(0.5)
    tmux.type("cd %s && TARVIK_COM1=%s LANG=C.UTF-8 sh -c 'echo $$ > pid; exec %s \"B(57600)\"'; echo rc=$?\n"
              % (work, device.link, TARVIK))
    check(noted(os.path.join(work, "pid")) is not None, "the program starts in the shell")
    time.sleep(0.2)
    pid = int(noted(os.path.join(work, "pid")))
    check(tmux.shows("USING COM1: AT 57600 BAUD"), "and shows its screen")
    time.sleep(1.5)  # the silent board: the boot gives up
    pane_tty = tmux.tmux("display", "-p", "-t", "t", "#{pane_tty}").strip()
    os.kill(pid, signal.SIGSTOP)
    check(tmux.shows("Stopped", 5), "SIGSTOP stops it and the shell takes the terminal back")
    tmux.type("fg; echo rc=$?\n", pause=1.0)
    modes = subprocess.run(["stty", "-F", pane_tty, "-a"], stdout=subprocess.PIPE, text=True).stdout.split()
    check("-icanon" in modes and "-echo" in modes,
          "after fg the terminal is raw again: %s" % " ".join(m for m in modes if m.endswith(("icanon", "echo"))))
    check(tmux.shows("TARVIK-CONSOLE", 3) and "Stopped" not in tmux.text(), "and the screen is redrawn")
    device.take()
    tmux.type("abc", pause=0.5)
    check(wait_until(lambda: device.seen() == b"abc", 3), "typed keys go to the device at once: %r" % device.seen())
    check("abc" not in tmux.text(), "and are not echoed over the screen")
    tmux.keys("F1", pause=0.5)
    check(tmux.shows("EXIT TARVIK (Y/N) ?", 3), "F1 opens the exit dialog")
    tmux.keys("y")
    check(tmux.shows("rc=4", 5), "y ends the program with status 4: the silent board never booted")
finally:
    tmux.stop()
device.close()

# ---- A bell storm -------------------------------------------------------------------
device = Device(os.path.join(work, "ttyACM0"))
master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", TARVIK_COM1=device.link)
program = started(subprocess.Popen([TARVIK, "B(57600)"], stdin=slave, stdout=slave, stderr=slave,
                                   env=env, cwd=work, start_new_session=True))
os.close(slave)
shown = bytearray()
def read_for(seconds):
    end = time.time() + seconds
    while time.time() < end:
        if select.select([master], [], [], 0.05)[0]:
            try:
                shown.extend(os.read(master, 65536))
            except OSError:
                return
read_for(2.0)  # the banner, then the silent board: the boot gives up
check(b"USING COM1" in shown, "the program runs on its own terminal")
shown.clear()
started_at = time.time()
for burst in range(100):  # spread over 2.5 s
    device.send(b"\x07" * 200)
    read_for(0.025)
read_for(0.5)
seconds = time.time() - started_at
bells = shown.count(b"\x07")
check(2 <= bells <= 5 * seconds, "20000 BEL bytes ring the bell %d times in %.1f s" % (bells, seconds))
program.send_signal(signal.SIGTERM)
check(ended(program), "SIGTERM ends it")
os.close(master)
device.close()
