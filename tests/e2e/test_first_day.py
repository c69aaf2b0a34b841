"""What a newcomer and a CI job meet, with the real binary: start-up errors
that stay readable in the terminal after the program has gone, the exit
statuses, plain output that keeps every line of a burst, SIGINT ending a
program that reads no keys, XOFF sent on every clean way out, script
paths with folders, and the status line with a long by-id path."""
import fcntl
import os
import signal
import subprocess
import time

import host_e2e
from host_e2e import (Device, TARVIK, Tmux, check, ended, need_binaries, start, started,
    wait_until, work_dir)

need_binaries()
work = work_dir()
env_base = {"TARVIK_SIM_STATE": os.path.join(work, "sim.state")}
XOFF = 0x13

# ---- Start-up errors in a terminal, and the exit statuses ----------------------
CASES = [
    (["B(1234)"], ["++++ ERROR: INVALID BAUDRATE", "19200              38400              57600"], 2),
    (["B(abc)"], ["++++ ERROR: ILLEGAL BAUDRATE VALUE"], 2),
    (["X"], ["++++ USAGE: TARVIK [ Controls ]", "Example:   >TARVIK BAUDRATE (2400) 2"], 2),
    (["3"], ["++++ ERROR: ILLEGAL OR UNINSTALLED COM LINE"], 3),
]
for args, texts, status in CASES:
    tag = " ".join(args)
    tmux = Tmux("first-day")
    host_e2e.show_on_failure = lambda: tmux.text()
    try:
        quoted = " ".join("'%s'" % a for a in args)
        tmux.start("env LANG=C.UTF-8 TARVIK_SIM_STATE=%s %s %s; echo \"status=$?\"; sleep 600"
                   % (env_base["TARVIK_SIM_STATE"], TARVIK, quoted))
        check(tmux.shows("status=", 10), tag + ": the program ends")
        shown = tmux.text()
        for text in texts:
            check(text in shown, tag + ": '%s' stays readable in the terminal" % text)
        check("TARVIK-CONSOLE V1.44" in shown, tag + ": and so does the banner above it")
        check("status=%d" % status in shown, tag + ": exit status %d" % status)
    finally:
        tmux.stop()

for args, status in ((["B(1234)"], 2), (["B(abc)"], 2), (["X"], 2), (["3"], 3)):
    program = started(start(args, env_base))
    check(ended(program, 10) and program.returncode == status,
          "without a terminal, %s ends with status %d (%s)" % (args[0], status, program.returncode))
program = started(start(["1"], dict(env_base, TARVIK_COM1=os.path.join(work, "nothing-here"))))
check(ended(program, 10) and program.returncode == 3, "a device that cannot be opened: status 3")

# ---- A board that sends a hundred lines in one burst ---------------------------
link = os.path.join(work, "ttyACM0")
device = Device(link)
out_path = os.path.join(work, "burst.out")
with open(out_path, "wb") as out:
    program = started(start([], {"TARVIK_COM1": link}, stdout=out))
    check(wait_until(lambda: b"\x00" in device.seen()), "the wake-up byte goes out")
    time.sleep(1.5)  # no answer: the identification byte times out, the terminal runs
    lines = ["line %d" % i if i != 50 else "FLASH OK" for i in range(1, 101)]
    device.send(("\r\n".join(lines) + "\r\n").encode())
    time.sleep(1.0)
    program.send_signal(signal.SIGTERM)
    check(ended(program), "SIGTERM ends it")
written = open(out_path, "rb").read().decode().split("\n")
got = [line for line in written if line.startswith("line ") or line == "FLASH OK"]
check(got == lines, "every line of the burst is on standard output once, in order (%d of 100)" % len(got))
check(program.returncode == 4, "a signal ends with status 4: the silent device never booted")
check(wait_until(lambda: device.seen().endswith(bytes([XOFF])), 3), "SIGTERM sends XOFF as it leaves")
device.close()

# ---- SIGINT, SIGHUP and a script's exit, without a terminal ---------------------
for name, number in (("SIGINT", signal.SIGINT), ("SIGHUP", signal.SIGHUP)):
    device = Device(link)
    program = started(start([], {"TARVIK_COM1": link}, stdout=subprocess.PIPE))
    check(wait_until(lambda: b"\x00" in device.seen()), name + ": the program runs")
    time.sleep(0.8)
    program.send_signal(number)
    check(ended(program), name + " ends a program that reads no keys")
    check(program.returncode in (0, 4), name + ": status 0, or 4 once the silent boot gave up")
    check(wait_until(lambda: device.seen().endswith(bytes([XOFF])), 3), name + ": XOFF is the last byte sent")
    device.close()

program = started(start(["B(57600)"], dict(env_base, TARVIK_COM1=os.path.join(work, "gone")),
                        stdout=subprocess.PIPE))
check(ended(program, 10) and program.returncode == 3,
      "a program whose device cannot be opened ends by itself, with status 3")

sub = os.path.join(work, "sub")
os.mkdir(sub)
with open(os.path.join(sub, "run.scr"), "w") as f:
    f.write("2:exit\n")
for given in ("S(sub/run.scr)", "S(%s/run.scr)" % sub):
    device = Device(link)
    program = started(start([given], {"TARVIK_COM1": link}, stdout=subprocess.PIPE, cwd=work))
    check(ended(program, 10), given + ": the script runs to its exit")
    output = program.stdout.read().decode()
    check("ILLEGAL SYNTAX" not in output and program.returncode == 4,
          given + ": a path with folders needs no quotes (status %s)" % program.returncode)
    check(wait_until(lambda: device.seen().endswith(bytes([XOFF])), 3), given + ": exit sends XOFF")
    device.close()

# ---- The status line with a by-id path ----------------------------------------------
by_id = os.path.join(work, "serial", "by-id")
os.makedirs(by_id)
long_link = os.path.join(by_id, "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0")
device = Device(long_link)


def status_row(tmux):
    return tmux.lines()[25] if len(tmux.lines()) > 25 else ""


tmux = Tmux("first-day-status", columns=80, rows=26)
host_e2e.show_on_failure = lambda: tmux.text()
try:
    tmux.start("env LANG=C.UTF-8 TARVIK_COM1=%s %s 'B(57600)'; sleep 600" % (long_link, TARVIK))
    check(wait_until(lambda: status_row(tmux).startswith("COM1 57600 8N1  "), 10),
          "the status line begins with the port and its speed: " + status_row(tmux))
    row = status_row(tmux).rstrip()
    check(row.endswith("-if00-port0  F1 exit") and "..." in row and len(row) <= 80,
          "the long path is shortened in its middle, before how to leave: " + row)
    time.sleep(1.0)
    tmux.keys("C-s")
    check(wait_until(lambda: "HELD (Ctrl-Q resumes)" in status_row(tmux), 5),
          "Ctrl-S's hold is on the status line: " + status_row(tmux))
    tmux.keys("C-q")
    check(wait_until(lambda: "HELD" not in status_row(tmux), 5), "Ctrl-Q takes it away")
finally:
    tmux.stop()

# Wide enough for the silent boot's reason as well.
tmux = Tmux("first-day-wide", columns=240, rows=26)
host_e2e.show_on_failure = lambda: tmux.text()
try:
    tmux.start("env LANG=C.UTF-8 TARVIK_COM1=%s %s; sleep 600" % (long_link, TARVIK))
    check(wait_until(lambda: status_row(tmux).rstrip().endswith("F1 exit  F2 send  F3 capture"), 10),
          "with room, the hot keys are on the status line: " + status_row(tmux))
    check(long_link in status_row(tmux), "and the whole path")
finally:
    tmux.stop()

holder = os.open(long_link, os.O_RDWR | os.O_NOCTTY)
fcntl.flock(holder, fcntl.LOCK_EX)
tmux = Tmux("first-day-busy", columns=80, rows=26)
host_e2e.show_on_failure = lambda: tmux.text()
try:
    tmux.start("env LANG=C.UTF-8 TARVIK_SIM_STATE=%s TARVIK_COM1=%s %s; sleep 600"
               % (env_base["TARVIK_SIM_STATE"], long_link, TARVIK))
    expected = "COM1 busy: in use by pid %d" % os.getpid()
    check(wait_until(lambda: status_row(tmux).startswith(expected), 10),
          "a busy device's reason comes first, before its long path: " + status_row(tmux))
finally:
    tmux.stop()
    os.close(holder)
device.close()
print("all passed")
