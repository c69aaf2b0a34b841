"""The real binary in tmux on a serial device (a pty): the status line with
the device, a port that did not open, capture, the device lost and back;
keys as bytes on the wire; target output that can never reach the host
terminal as its own control sequences; no CPU while idle."""
import os
import time

import host_e2e
from host_e2e import (Device, TARVIK, Tmux, check, cpu_ticks, need_binaries, noted, wait_until,
    work_dir)

need_binaries()
work = work_dir()
link = os.path.join(work, "ttyACM0")
missing = os.path.join(work, "ttyUSB9")
device = Device(link)

wrapper = os.path.join(work, "run.sh")
with open(wrapper, "w") as f:
    f.write("cd %s\n" % work)
    f.write("env LANG=C.UTF-8 TARVIK_COM1=%s TARVIK_COM2=%s %s 2> %s/err < /dev/tty &\n"
            % (link, missing, TARVIK, work))
    f.write("echo $! > %s/pid\nwait $!\necho $? > %s/rc\nsleep 600\n" % (work, work))

tmux = Tmux("device", columns=180)
host_e2e.show_on_failure = lambda: tmux.tmux("capture-pane", "-p", "-t", "t", check_rc=False)
try:
    tmux.start("bash " + wrapper)
    check(noted(os.path.join(work, "pid")) is not None, "the program starts")
    pid = int(noted(os.path.join(work, "pid")))
    check(tmux.shows("USING COM1: AT 9600 BAUD"), "the line report")
    check(wait_until(lambda: b"\x00" in device.seen()), "the wake-up byte reaches the device")
    time.sleep(1.5)  # the silent board: the boot gives up
    status = lambda: tmux.lines()[25]
    check(wait_until(lambda: ("COM1 9600 8N1  %s" % link) in status()), "the status line names the device")
    check(("COM2 %s: not found" % missing) in status(), "and the port that did not open")

    # ---- Keys as bytes on the wire ------------------------------------------------
    device.take()
    tmux.keys("M-a", "M-0", "F5", "F10", "End", "C-s", "C-q", "x")
    tmux.type("\u00e9")
    check(wait_until(lambda: device.seen() == b"A0\x95\x9a\x1bx\x82"),
          "Alt-a, Alt-0, F5, F10, End, a letter and a typed e-acute arrive as the program "
          "sends them, XOFF and XON typed hold the display: %r" % device.seen())
    device.take()

    # ---- Target output stays on the modelled screen ---------------------------------
    device.send(b"\r\n\x1b[2J\x9b31m\x1b]0;owned\x07plain\r\n")
    check(tmux.shows("plain"), "the device's text is shown")
    text = tmux.text()
    check("2J\u00a231m" in text and "0;owned" in text and "TARVIK-CONSOLE" in text,
          "host control sequences are drawn as characters, not obeyed")

    # ---- Capture on the status line ---------------------------------------------------
    tmux.keys("F3")
    check(tmux.shows("Output File:"), "F3 asks for a capture file")
    tmux.type("cap.txt")
    tmux.keys("Enter")
    check(wait_until(lambda: "CAPTURE" in status()), "capture shows on the status line")
    device.send(b"captured line\r\n")
    check(tmux.shows("captured line"), "shown while capturing")
    tmux.keys("F3")
    check(tmux.shows("Quit output to file (Y/N) ? N"), "F3 offers to end capture")
    tmux.keys("y")
    check(wait_until(lambda: "CAPTURE" not in status()), "capture ended")
    check("captured line" in open(os.path.join(work, "cap.txt"), errors="replace").read(),
          "the capture file holds the output")

    # ---- Idle --------------------------------------------------------------------------
    time.sleep(0.5)
    before = cpu_ticks(pid)
    time.sleep(2.0)
    used = cpu_ticks(pid) - before
    check(used < 30, "an idle terminal costs no CPU (%d ticks in 2 s)" % used)

    # ---- The device lost and back -------------------------------------------------------
    device.close()
    check(wait_until(lambda: "LOST" in status(), 5), "a lost device shows on the status line")
    tmux.keys("z")  # typed while the device is away: dropped
    device.open()
    check(wait_until(lambda: ("COM1 9600 8N1  %s" % link) in status(), 5),
          "the device is back on the status line")
    device.send(b"back again\r\n")
    check(tmux.shows("back again"), "and its output is shown")
    tmux.keys("w")
    check(wait_until(lambda: device.seen() == b"w"),
          "keys reach it again, none typed while it was away: %r" % device.seen())

    # ---- Leaving --------------------------------------------------------------------------
    tmux.keys("F1", "y")
    check(noted(os.path.join(work, "rc"), 10) is not None, "F1 and y leave")
    err = open(os.path.join(work, "err")).read()
    check(("COM2 %s: not found" % missing) in err, "the port that did not open is told again on stderr")
    tmux.stop()

    # ---- A terminal that cannot address the cursor: plain lines, keys still read --------
    for name in ("rc", "pid"):
        os.unlink(os.path.join(work, name))
    with open(wrapper, "w") as f:
        f.write("cd %s\nstty -g > before\n" % work)
        f.write("env TERM=dumb TARVIK_COM1=%s %s\n" % (link, TARVIK))
        f.write("echo $? > rc\nstty -g > after\nsleep 600\n")
    tmux.start("bash " + wrapper)
    check(tmux.shows("cannot be driven; plain output"), "TERM=dumb gets plain output")
    check(tmux.shows("USING COM1: AT 9600 BAUD"), "with the screen's lines")
    time.sleep(1.5)  # the silent board: the boot gives up
    tmux.keys("F1")
    tmux.keys("y")
    check(noted(os.path.join(work, "rc"), 10) is not None, "F1 and y leave")
    check(noted(os.path.join(work, "before")) == noted(os.path.join(work, "after")),
          "the terminal is as it was")
finally:
    tmux.stop()
print("all passed")
