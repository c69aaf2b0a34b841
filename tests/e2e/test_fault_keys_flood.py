"""Keys typed in tmux while the device floods the line with binary bytes as
fast as the pty takes them: every single key reaches the device, in
order; Ctrl-S holds the display; F1 opens the exit dialog at the first
press, and F1 with its y in one read leaves the program."""
import os
import termios
import threading
import time

import host_e2e
from host_e2e import Device, TARVIK, Tmux, check, need_binaries, noted, wait_until, work_dir

need_binaries()
work = work_dir()
link = os.path.join(work, "ttyUSB0")
device = Device(link)
# A device does not echo what it is sent. The pty's line discipline would,
# in the moment between the program putting back the settings it found and
# closing the device, and the flood's bytes would come back as if typed.
fd = os.open(link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
attrs = termios.tcgetattr(fd)
attrs[3] &= ~(termios.ECHO | termios.ECHONL | termios.ICANON)
termios.tcsetattr(fd, termios.TCSANOW, attrs)
os.close(fd)

flooding = threading.Event()
def flood():
    block = bytes(b for b in range(256) if b not in (0x11, 0x13)) * 16
    while True:
        flooding.wait()
        try:
            os.write(device.master, block)
        except (OSError, TypeError):
            time.sleep(0.01)
threading.Thread(target=flood, daemon=True).start()

wrapper = os.path.join(work, "run.sh")
with open(wrapper, "w") as f:
    f.write("cd %s\n" % work)
    f.write("env LANG=C.UTF-8 TARVIK_COM1=%s %s 'B(57600)' < /dev/tty\n" % (link, TARVIK))
    f.write("echo $? > %s/rc\nsleep 600\n" % work)

def typed_bytes():
    return bytes(b for b in device.seen() if b not in (0x11, 0x13))

tmux = Tmux("keysflood")
host_e2e.show_on_failure = lambda: tmux.tmux("capture-pane", "-p", "-t", "t", check_rc=False)
try:
    tmux.start("bash " + wrapper)
    check(tmux.shows("USING COM1: AT 57600 BAUD"), "the program starts")
    check(wait_until(lambda: b"\x00" in device.seen()), "the wake-up byte reaches the device")
    time.sleep(1.5)  # the silent board: the boot gives up
    device.take()
    flooding.set()
    time.sleep(0.5)

    letters = "abcdefghijklmnopqrstuvwxyz0123456789ABCD"
    for letter in letters:
        tmux.type(letter, pause=0.15)
    check(wait_until(lambda: typed_bytes() == letters.encode(), 5),
          "all %d keys typed 150 ms apart under the flood reach the device in order: %r"
          % (len(letters), typed_bytes()))

    # The flood never ends, so a display that stands still is held; how
    # soon after the key a loaded machine shows that is the scheduler's.
    def steady():
        before = tmux.text()
        time.sleep(0.5)
        return tmux.text() == before

    tmux.keys("C-s", pause=0.1)
    check(wait_until(steady, 5), "Ctrl-S holds the display under the flood")
    held = tmux.text()
    time.sleep(1.0)
    check(tmux.text() == held, "and keeps it held")
    tmux.keys("C-q", pause=0.1)
    check(wait_until(lambda: tmux.text() != held, 5), "Ctrl-Q lets it go on")

    tmux.keys("F1", pause=0.1)
    check(tmux.shows("EXIT TARVIK (Y/N) ?", 5), "F1 opens the exit dialog at the first press")
    tmux.keys("n", pause=0.5)
    device.take()
    # F1 and y in one write, as a terminal passes on keys typed together.
    tmux.tmux("send-keys", "-t", "t", "F1", "y")
    check(noted(os.path.join(work, "rc"), 10) is not None,
          "F1 and y read together leave the program")
    check(noted(os.path.join(work, "rc")).strip() == "4", "with status 4: the silent board never booted")
    check(b"y" not in device.seen(), "and the y did not go to the device")
finally:
    flooding.clear()
    tmux.stop()
