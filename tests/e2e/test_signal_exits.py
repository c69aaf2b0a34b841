# The signals that end a process by default (SIGQUIT, SIGUSR1, SIGALRM, a
# SIGABRT sent from outside) end the program as SIGTERM does: XOFF to the
# board, the device put back, and the capture file written whole, its last
# unwritten block too.
import os
import pty
import signal
import subprocess
import time

from host_e2e import *

need_binaries()
work = work_dir()
XOFF = b"\x13"
CAPTURED = bytes(b"0123456789abcdef"[i % 16] for i in range(8806))  # more than a block of 8192

for number in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM, signal.SIGABRT, signal.SIGTERM):
    name = number.name
    device = Device(os.path.join(work, "tty-" + name))
    found = device.settings()
    keyboard, keyboard_slave = pty.openpty()
    capture = os.path.join(work, name + ".cap")
    program = started(subprocess.Popen([TARVIK], stdin=keyboard_slave, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, cwd=work,
                                       env=dict(os.environ, TARVIK_COM1=device.link)))
    try:
        time.sleep(1.5)  # the boot finds no board and gives up
        os.write(keyboard, b"\x1bOR")  # F3: capture
        time.sleep(0.3)
        os.write(keyboard, os.path.basename(capture).encode() + b"\r")
        check(wait_until(lambda: os.path.exists(capture)), name + ": capture is on")
        device.send(CAPTURED)
        time.sleep(1.0)
        device.take()
        program.send_signal(number)
        check(ended(program, 5), name + ": ends the program")
        # The board never answered: the boot's status.
        check(program.returncode == 4, name + ": with status 4 (%d)" % program.returncode)
        check(wait_until(lambda: XOFF in device.seen(), 1), name + ": XOFF is sent to the board")
        got = open(capture, "rb").read()
        check(got == CAPTURED, name + ": the capture is written whole (%d of %d bytes)" % (len(got), len(CAPTURED)))
        check(device.settings() == found, name + ": the device is put back")
    finally:
        device.close()
        os.close(keyboard)
        os.close(keyboard_slave)
