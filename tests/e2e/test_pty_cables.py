# Virtual null-modem cables and simulators on ptys are taken as a user's
# adapter: a socat pair, a simulator that holds both the master and the
# slave (as pyserial-based ones and test harnesses do), the project's own
# board; at the first open and again after the simulator restarts on the
# same link. A pty that a session holds as its controlling terminal (a
# shell in a terminal window) is still refused, at the first open and when
# a lost device's name leads to it.
import os
import pty
import shutil
import signal
import subprocess
import termios
import time
import tty

from host_e2e import (BOARD, TARVIK, check, ended, need_binaries, started, wait_until, work_dir)

need_binaries(board=True)
work = work_dir()
link = os.path.join(work, "cable-a")
XOFF = b"\x13"


class Program:
    """The program on the link, without a terminal: what it shows in one
    file, its messages in another."""

    def __init__(self, name):
        self.out_path = os.path.join(work, name + ".out")
        self.err_path = os.path.join(work, name + ".err")
        env = {k: v for k, v in os.environ.items() if not k.startswith("TARVIK")}
        env["TARVIK_COM1"] = link
        self.process = started(subprocess.Popen(
            [TARVIK, "B(57600)"], env=env, cwd=work, stdin=subprocess.DEVNULL,
            stdout=open(self.out_path, "wb"), stderr=open(self.err_path, "wb")))

    def out(self):
        return open(self.out_path, "rb").read().decode("latin-1")

    def err(self):
        return open(self.err_path).read()

    def stop(self, name):
        self.process.send_signal(signal.SIGTERM)
        check(ended(self.process), name + ": SIGTERM ends it")


def relink(path):
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(path, link)


class PythonSimulator:
    """A board simulator written the usual way: os.openpty(), the slave kept
    open to read the line settings the program sets."""

    def start(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        relink(os.ttyname(self.slave))
        os.set_blocking(self.master, False)

    def read(self):
        try:
            return os.read(self.master, 4096)
        except (BlockingIOError, OSError):
            return b""

    def write(self, data):
        os.write(self.master, data)

    def stop(self):
        os.close(self.slave)
        os.close(self.master)


class SocatPair:
    """socat pty,raw,echo=0,link=cable-a pty,raw,echo=0,link=cable-b: the test
    is the program on cable-b."""

    def start(self):
        self.far = os.path.join(work, "cable-b")
        self.socat = started(subprocess.Popen(
            ["socat", "pty,raw,echo=0,link=%s" % link, "pty,raw,echo=0,link=%s" % self.far],
            stderr=subprocess.DEVNULL))
        check(wait_until(lambda: os.path.exists(link) and os.path.exists(self.far)), "socat makes its pair")
        self.fd = os.open(self.far, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.fd)

    def read(self):
        try:
            return os.read(self.fd, 4096)
        except (BlockingIOError, OSError):
            return b""

    def write(self, data):
        os.write(self.fd, data)

    def stop(self):
        os.close(self.fd)
        self.socat.terminate()
        self.socat.wait()


def collected(source, seconds, want):
    seen = b""
    end = time.time() + seconds
    while time.time() < end and want not in seen:
        seen += source.read()
        time.sleep(0.02)
    return seen


def cable_case(name, cable):
    cable.start()
    program = Program(name)
    check(b"\x00" in collected(cable, 5, b"\x00"), name + ": the program takes the pty and sends the wake byte")
    check("busy" not in program.err(), name + ": no refusal: " + program.err().strip())
    time.sleep(1.5)  # nothing answers the wake byte: the boot gives up
    cable.write(b"hello from the far end\r\n")
    check(wait_until(lambda: "hello from the far end" in program.out()), name + ": what the far end sends is shown")

    cable.stop()
    check(wait_until(lambda: "device lost" in program.err()), name + ": the simulator's end is seen")
    cable.start()
    check(wait_until(lambda: "device back" in program.err(), 5),
          name + ": the restarted simulator is taken up again: " + program.err().strip())
    cable.write(b"second run\r\n")
    check(wait_until(lambda: "second run" in program.out()), name + ": and its bytes are shown")
    program.stop(name)
    check(XOFF in collected(cable, 2, XOFF), name + ": leaving sends XOFF down the cable")
    cable.stop()


def board_case():
    def start_board():
        path_file = os.path.join(work, "board.path")
        if os.path.exists(path_file):
            os.unlink(path_file)
        board = started(subprocess.Popen([BOARD, "--path-file", path_file], stdout=subprocess.DEVNULL))
        check(wait_until(lambda: os.path.exists(path_file) and open(path_file).read().strip()),
              "the board tells its pty")
        relink(open(path_file).read().strip())
        return board

    board = start_board()
    program = Program("board")
    check(wait_until(lambda: "TARVIK SIM FLASH UTILITIES" in program.out(), 20),
          "the project's board on a link boots: " + program.err().strip())
    board.terminate()
    board.wait()
    check(wait_until(lambda: "device lost" in program.err()), "board: its end is seen")
    board = start_board()
    check(wait_until(lambda: "device back" in program.err(), 5), "board: the restarted board is taken up again")
    program.stop("board")
    board.terminate()
    board.wait()


class SessionTerminal:
    """A pty that a new session holds as its controlling terminal, as a
    terminal window's shell does (setsid, then TIOCSCTTY)."""

    def __init__(self):
        self.master, slave = pty.openpty()
        self.path = os.ttyname(slave)

        def take_it():
            import fcntl
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.shell = started(subprocess.Popen(["sleep", "600"], stdin=slave, stdout=slave, stderr=slave,
                                              start_new_session=True, preexec_fn=take_it))
        os.close(slave)
        os.set_blocking(self.master, False)

    def end(self):
        self.shell.kill()
        self.shell.wait()

    def seen(self):
        try:
            return os.read(self.master, 4096)
        except (BlockingIOError, OSError):
            return b""


def session_terminal_case():
    terminal = SessionTerminal()
    relink(terminal.path)
    program = Program("session")
    check(wait_until(lambda: "busy" in program.err()),
          "a session's terminal is refused at the first open: " + program.err().strip())
    check("in use by pid %d (sleep) as its terminal" % terminal.shell.pid in program.err(),
          "naming the session's process")
    time.sleep(0.5)
    check(terminal.seen() == b"", "nothing reaches that terminal")
    program.stop("session")

    cable = PythonSimulator()
    cable.start()
    program = Program("lost")
    check(b"\x00" in collected(cable, 5, b"\x00"), "the program has a cable")
    cable.stop()
    check(wait_until(lambda: "device lost" in program.err()), "the cable is lost")
    relink(terminal.path)  # the lost device's name now leads to a session's terminal
    check(wait_until(lambda: "now in use by pid %d (sleep) as its terminal" % terminal.shell.pid in program.err(), 5),
          "that terminal is not taken up: " + program.err().strip())
    time.sleep(1.5)  # another reopen attempt
    check(terminal.seen() == b"", "and nothing of the program's reaches it")
    terminal.end()
    # Tried again once a second; a loaded machine may take a few turns.
    check(wait_until(lambda: "device back" in program.err(), 15),
          "once no session holds it, the pty is a cable's end and is taken: " + program.err().strip())
    program.stop("lost")
    os.close(terminal.master)


if shutil.which("socat") is None:
    check(False, "socat is installed (scripts/deps.sh installs it)")
cable_case("socat pair", SocatPair())
cable_case("python simulator", PythonSimulator())
board_case()
session_terminal_case()
