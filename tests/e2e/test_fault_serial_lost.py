"""The serial device goes away under the program: the board's pty closes
while BOOT is streamed, while FLASH is loaded and while the terminal
runs. Each time the program keeps running without spinning, says that
the device is lost, and ends on SIGTERM with status 0 (4 for a boot that
lost it)."""
import os
import signal
import subprocess
import threading
import time

from host_e2e import (BOARD, check, cpu_ticks, ended, need_binaries, start, started, wait_until,
    work_dir)

need_binaries(board=True)
work = work_dir()


class Output:
    """The program's plain output, collected as it comes."""

    def __init__(self, stream):
        self.data = b""
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for chunk in iter(lambda: os.read(stream.fileno(), 4096), b""):
            self.data += chunk

    def shows(self, text, seconds=20):
        return wait_until(lambda: text.encode() in self.data, seconds)


def start_board(name):
    state = os.path.join(work, name + ".state")  # a fresh board: FLASH must be loaded
    log = os.path.join(work, name + ".log")
    path_file = os.path.join(work, name + ".path")
    board = started(subprocess.Popen([BOARD, "--state", state, "--log", log, "--path-file", path_file],
                             stdout=subprocess.DEVNULL))
    check(wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0),
          name + ": the board has its pty")
    return board, open(path_file).read().strip(), log


def received(log):
    return os.path.getsize(log) if os.path.exists(log) else 0


def lose_device(name, moment, statuses=(0,)):
    board, pty_path, log = start_board(name)
    # The program knows the device by a link, as /dev/serial/by-id names an
    # adapter; the link goes with the device, so the program, waiting for it
    # to come back, cannot take another test's pty that gets the same number.
    link = os.path.join(work, name + ".tty")
    os.symlink(pty_path, link)
    program = started(start(["BR(2400)"], {"TARVIK_COM1": link}, stdout=subprocess.PIPE))
    out = Output(program.stdout)
    moment(out, log)
    os.unlink(link)
    board.kill()  # the pty's master closes with it
    board.wait()
    time.sleep(0.5)
    check(program.poll() is None, name + ": the program keeps running without its device")
    before = cpu_ticks(program.pid)
    time.sleep(2.0)
    used = cpu_ticks(program.pid) - before
    check(used < 0.25 * os.sysconf("SC_CLK_TCK") * 2.0, name + ": and does not spin (%d ticks)" % used)
    program.send_signal(signal.SIGTERM)
    check(ended(program), name + ": SIGTERM ends it")
    check(program.returncode in statuses, "%s: with status %s (%d)" % (name, " or ".join(map(str, statuses)),
                                                                     program.returncode))
    message = program.stderr.read().decode()
    check("device lost" in message, name + ": the loss is reported: " + message.strip())


def during_boot_stream(out, log):
    check(wait_until(lambda: received(log) > 100, 20), "the BOOT stream is under way")


def during_flash_load(out, log):
    # The BOOT stream is about 1100 bytes; the plain output shows the
    # loading line only once the load is done.
    check(wait_until(lambda: received(log) > 1500, 30), "the FLASH load has begun: blocks go out")


def in_terminal(out, log):
    check(out.shows("TARVIK SIM FLASH UTILITIES", 120), "the flash utilities run")


# A boot that lost its device on the way did not reach the utilities (4),
# unless the end came before the boot gave up.
lose_device("boot", during_boot_stream, (0, 4))
lose_device("flash", during_flash_load, (0, 4))
lose_device("terminal", in_terminal)
