"""The serial device is used only when it is the program's to use: a pty
that is someone else's controlling terminal is refused at the first open with its
holder named; a lost device whose name comes back as another program's
terminal is not reopened (nothing typed there reaches the program, none
of the program's keys reach it) until it is free; busy names the holder
of the lock, not another program that has the device open; the program's
own terminal (/dev/tty, its own pts) is refused; and with standard
input, output and error closed, the program's messages never go out on
the target line."""
import errno
import fcntl
import os
import pty
import signal
import subprocess
import termios
import time

import host_e2e
from host_e2e import (Device, TARVIK, Tmux, check, ended, need_binaries, noted, started,
    wait_until, work_dir)

need_binaries()
work = work_dir()


def run(args, env_extra, name, **streams):
    env = dict(os.environ)
    for key in ["TARVIK", "TARVIK_COM1", "TARVIK_COM2", "TARVIK_COM3", "TARVIK_COM4"]:
        env.pop(key, None)
    env.update(env_extra)
    err = os.path.join(work, name + ".err")
    out = os.path.join(work, name + ".out")
    program = started(subprocess.Popen([TARVIK] + args, env=env, cwd=work,
                                       stdin=streams.get("stdin", subprocess.DEVNULL),
                                       stdout=streams.get("stdout", open(out, "wb")),
                                       stderr=streams.get("stderr", open(err, "wb"))))
    return program, lambda: open(err).read() if os.path.exists(err) else "", \
        lambda: open(out, "rb").read() if os.path.exists(out) else b""


def terminal_in_use():
    """A pty that another program uses as its terminal: cat, in a session of
    its own whose controlling terminal it is, reads it."""
    master, slave = pty.openpty()
    name = os.ttyname(slave)
    user = started(subprocess.Popen(["cat"], stdin=slave, stdout=slave, stderr=slave,
                                    start_new_session=True,
                                    preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0)))
    os.close(slave)
    return master, name, user


def stop(program, name):
    program.send_signal(signal.SIGTERM)
    check(ended(program), name + ": SIGTERM ends it")


# ---- A pty in use is refused at the first open ---------------------------------
master, name, user = terminal_in_use()
program, err, out = run(["BR(57600)"], {"TARVIK_COM1": name}, "first")
check(wait_until(lambda: "busy" in err(), 5), "a terminal in use is refused: " + err().strip())
check("in use by pid %d (cat)" % user.pid in err(), "with its holder named")
os.write(master, b"typed-in-the-terminal\n")
time.sleep(0.5)
check(b"typed-in-the-terminal" not in out(), "nothing typed there reaches the program")
stop(program, "first")
user.kill()
user.wait()
os.close(master)

# ---- A lost device whose name comes back in someone else's terminal -------------
link = os.path.join(work, "ttyUSB0")
device = Device(link)
keyboard, keyboard_slave = pty.openpty()
program, err, out = run(["BR(57600)"], {"TARVIK_COM1": link}, "lost", stdin=keyboard_slave)
check(wait_until(lambda: b"\x00" in device.seen()), "the program has the device")
time.sleep(1.5)  # the silent board: the boot gives up
device.close()
check(wait_until(lambda: "device lost" in err(), 5), "the loss is reported")
victim, victim_name, victim_user = terminal_in_use()
os.symlink(victim_name, link)  # the name now leads to someone else's terminal
time.sleep(2.5)  # two reopen attempts
check("now in use by pid %d (cat)" % victim_user.pid in err(),
      "the program says the name is now in use: " + err().strip())
os.write(keyboard, b"program-key")
os.write(victim, b"password\n")
time.sleep(1.0)
seen_by_victim = b""
os.set_blocking(victim, False)
try:
    seen_by_victim = os.read(victim, 4096)
except BlockingIOError:
    pass
check(b"program-key" not in seen_by_victim and b"\x00" not in seen_by_victim,
      "none of the program's keys reach that terminal: %r" % seen_by_victim)
check(b"password" not in out(), "and nothing typed there is shown")
victim_user.kill()
victim_user.wait()
check(wait_until(lambda: "device back" in err(), 5), "once it is free it is taken up again")
stop(program, "lost")
os.close(victim)

# ---- Busy names the holder of the lock -------------------------------------------
device = Device(os.path.join(work, "ttyACM0"))
holder, _, _ = run(["BR(57600)"], {"TARVIK_COM1": device.link}, "holder")
check(wait_until(lambda: b"\x00" in device.seen()), "the first program has the device")
# Another program (this test) opens it too; only root may, while the
# program holds it for itself.
try:
    other_end = os.open(device.link, os.O_RDWR | os.O_NOCTTY)
except OSError as e:
    if e.errno != errno.EBUSY:
        raise
    other_end = None
    print("note: only root can open the device beside the program that holds it")
second, err, out = run(["BR(57600)"], {"TARVIK_COM1": device.link}, "second")
check(wait_until(lambda: "busy" in err(), 5), "the second program is refused: " + err().strip())
check("in use by pid %d (tarvik)" % holder.pid in err(), "naming the program that holds the lock")
stop(second, "second")
stop(holder, "holder")
if other_end is not None:
    os.close(other_end)
device.close()

# ---- Closed standard descriptors ------------------------------------------------
device = Device(os.path.join(work, "ttyS0"))
env = dict(os.environ, TARVIK_COM1=device.link, TARVIK_COM2=os.path.join(work, "missing"))
closed = started(subprocess.Popen("exec %s 'BR(57600)' <&- >&- 2>&-" % TARVIK, shell=True, env=env, cwd=work))
check(wait_until(lambda: len(device.seen()) > 0, 5), "the program starts with no descriptors")
time.sleep(1.0)
check(device.seen()[:1] == b"\x00" and b"tarvik" not in device.seen(),
      "the first byte on the line is the wake byte, no message goes there: %r" % device.seen()[:60])
stop(closed, "closed")
device.close()

# ---- The program's own terminal ---------------------------------------------------
for own in ["/dev/tty", "$(tty)"]:
    wrapper = os.path.join(work, "own.sh")
    with open(wrapper, "w") as f:
        f.write("cd %s\nexport TARVIK_COM1=%s\nenv LANG=C.UTF-8 %s < /dev/tty\necho $? > %s/rc\nsleep 600\n"
                % (work, own, TARVIK, work))
    if os.path.exists(os.path.join(work, "rc")):
        os.unlink(os.path.join(work, "rc"))
    tmux = Tmux("own", columns=120)
    host_e2e.show_on_failure = lambda: tmux.tmux("capture-pane", "-p", "-t", "t", check_rc=False)
    try:
        tmux.start("bash " + wrapper)
        check(tmux.shows("the program's own terminal", 5), own + " is refused with the reason")
        tmux.keys("F1", pause=0.5)
        check(tmux.shows("EXIT TARVIK (Y/N) ?", 3), "and F1 reaches the program")
        tmux.keys("y")
        check(noted(os.path.join(work, "rc"), 5) is not None, "y ends it")
    finally:
        tmux.stop()
