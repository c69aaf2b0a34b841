"""A target that ignores XOFF floods the line while the display is held:
with capture on, Ctrl-S holds the display, the board is told to send
FAULT_FLOOD_BYTES (20 MB by default) of numbered lines as fast as the
line takes them, and nothing is shown while held; after Ctrl-Q every
byte arrives in the capture file, in order, and the program still ends
with status 0."""
import os
import pty
import signal
import subprocess
import time

from host_e2e import (BOARD, check, cpu_ticks, ended, need_binaries, start, started, wait_until,
    work_dir)

need_binaries(board=True)
work = work_dir()


flood_bytes = int(os.environ.get("FAULT_FLOOD_BYTES", str(20 * 1000 * 1000)))

path_file = os.path.join(work, "path")
board = started(subprocess.Popen([BOARD, "--ignore-xoff", "--no-pace", "--state", os.path.join(work, "state"),
                          "--path-file", path_file], stdout=subprocess.DEVNULL))
try:
    check(wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0),
          "the board has its pty")
    with open(os.path.join(work, "run.scr"), "w") as f:
        f.write("5 outp flood.cap\n")  # the capture stays on when the script ends
    keyboard, keyboard_slave = pty.openpty()
    shown = os.path.join(work, "shown.txt")
    capture = os.path.join(work, "flood.cap")
    program = started(start(["BR(57600)", "SCRIPT(run.scr)"], {"TARVIK_COM1": open(path_file).read().strip()},
                    stdin=keyboard_slave, stdout=open(shown, "wb"), cwd=work))
    size = lambda name: os.path.getsize(name) if os.path.exists(name) else -1
    check(wait_until(lambda: b"FLASH UTILITIES" in open(shown, "rb").read(), 60), "the board is up")
    check(wait_until(lambda: os.path.exists(capture), 10), "the script switched capture on")
    time.sleep(1.0)

    os.write(keyboard, b"\x13")  # Ctrl-S: hold the display
    time.sleep(0.5)
    os.write(keyboard, b"flood %d\r" % flood_bytes)
    time.sleep(1.0)
    held_at = size(shown)
    cpu_before = cpu_ticks(program.pid)
    time.sleep(3.0)
    check(size(shown) == held_at, "nothing is shown while the display is held")
    cpu_used = cpu_ticks(program.pid) - cpu_before
    check(cpu_used < 0.25 * 3.0 * os.sysconf("SC_CLK_TCK"),
          "the held program waits without spinning (%d ticks in 3 s)" % cpu_used)
    check(program.poll() is None, "the program waits with the board blocked behind it")

    os.write(keyboard, b"\x11")  # Ctrl-Q: release
    def settled():
        before = size(capture)
        time.sleep(1.0)
        return size(capture) == before and size(capture) > flood_bytes
    check(wait_until(settled, 240, 0), "the flood comes through once released")
    program.send_signal(signal.SIGTERM)
    check(ended(program, 30), "SIGTERM ends the program")
    check(program.returncode == 0, "with status 0")

    # The board's lines, cut at the count, as the capture file stores them:
    # its CR LF line ends arrive as CR CR LF.
    expected = []
    left, number = flood_bytes, 0
    while left > 0:
        number += 1
        line = b"%06d THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\r\n" % number
        expected.append(line[:left])
        left -= min(left, len(line))
    expected = b"".join(expected).replace(b"\n", b"\r\n")
    captured = open(capture, "rb").read()
    at = captured.find(expected[:200])
    check(at >= 0, "the capture holds the flood's first line")
    got = captured[at:at + len(expected)]
    if got != expected:
        first = next(i for i in range(min(len(got), len(expected))) if got[i] != expected[i]) \
            if got[:len(expected)] != expected[:len(got)] else min(len(got), len(expected))
        print("first difference at byte %d of %d: %r / %r" % (first, len(expected),
              got[first:first + 60], expected[first:first + 60]))
    check(got == expected, "every byte of the %d-byte flood is in the capture file, in order" % flood_bytes)
finally:
    board.terminate()
    board.wait()
