# Helpers of the DOS tests: the real TARVIK.EXE in a headless DOSBox of the
# test's own, its COM1 on the pty of a tarvik-board of the test's own that
# takes and sends bytes at the line rate, and TYPER.COM to type keys and
# read the screen inside. Whatever a test starts is ended on every path.
import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DOS_BIN = os.path.abspath(os.environ.get("TARVIK_DOS_BIN", ""))   # TARVIK.EXE and TYPER.COM
BIN = os.path.abspath(os.environ.get("TARVIK_BIN", ""))           # the Linux build: tarvik-board, BOOT, FLASH
SRC = os.path.abspath(os.environ.get("TARVIK_SRC", ""))
BOARD = os.path.join(BIN, "tarvik-board")

# A run of DOSBox that does not end by itself within this is a failure;
# one boot and FLASH load at 9600 takes about 10 s inside DOSBox.
DOSBOX_SECONDS = 150

_started = []


def _end_started():
    for process in _started:
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except OSError:
                pass
            process.wait()


atexit.register(_end_started)


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


def skip(why):
    print("SKIP: " + why)
    sys.exit(0)


def check(condition, why, shown=None):
    if not condition:
        if shown is not None:
            print(shown() if callable(shown) else shown)
        fail(why)
    print("ok: " + why)


def need_binaries():
    for path in [os.path.join(DOS_BIN, "TARVIK.EXE"), os.path.join(DOS_BIN, "TYPER.COM"), BOARD]:
        if not os.path.exists(path):
            fail(path + " is not built (scripts/dos.sh builds it)")
    if shutil.which("dosbox") is None:
        fail("dosbox is not installed (scripts/dos.sh installs it)")


def work_dir(name):
    path = tempfile.mkdtemp(prefix="tarvik-dos-%s-" % name)
    atexit.register(shutil.rmtree, path, True)
    return path


class Board:
    """tarvik-board --line-rate on a pty, with a log of what it received."""

    def __init__(self, folder, *extra):
        self.path_file = os.path.join(folder, "board.pty")
        self.log = os.path.join(folder, "board.log")
        self.process = subprocess.Popen(
            [BOARD, "--line-rate", "--path-file", self.path_file, "--log", self.log] + list(extra),
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        _started.append(self.process)
        end = time.time() + 10
        while time.time() < end and not (os.path.exists(self.path_file) and open(self.path_file).read().strip()):
            time.sleep(0.02)
        self.pty = open(self.path_file).read().strip()
        if not self.pty:
            fail("tarvik-board gave no pty")

    def received(self):
        with open(self.log, "rb") as log:
            return log.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class DosBox:
    """A DOSBox of the test's own: drive C: is the folder, which holds the
    program, BOOT and FLASH; its HOME is its own too, so that no two runs
    share DOSBox's files."""

    def __init__(self, name):
        self.folder = work_dir(name)
        self.drive = os.path.join(self.folder, "c")
        os.mkdir(self.drive)
        self.home = os.path.join(self.folder, "home")
        os.mkdir(self.home)
        shutil.copy(os.path.join(DOS_BIN, "TARVIK.EXE"), self.drive)
        shutil.copy(os.path.join(DOS_BIN, "TYPER.COM"), self.drive)
        for name in ["BOOT", "FLASH"]:
            shutil.copy(os.path.join(BIN, name), self.drive)

    def put(self, name, data):
        """A file on drive C:, bytes as given (text in DOS's CR LF)."""
        if isinstance(data, str):
            data = data.replace("\n", "\r\n").encode("latin-1")
        with open(os.path.join(self.drive, name), "wb") as out:
            out.write(data)

    def file(self, name):
        path = os.path.join(self.drive, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as source:
            return source.read()

    def run(self, lines, board, serial=None):
        """Runs the batch lines with COM1 on the board's pty (or as serial
        gives it); returns the seconds it took. DOSBox's own exit status
        means nothing."""
        conf = os.path.join(self.folder, "dosbox.conf")
        if serial is None:
            serial = "directserial realport:%s" % board.pty[len("/dev/"):] if board else "disabled"
        # cputype=386: the program runs on the processor it asks for.
        with open(conf, "w") as out:
            out.write("[sdl]\noutput=surface\n[dosbox]\nmemsize=4\n[cpu]\ncore=normal\ncputype=386\ncycles=max\n"
                      "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\n"
                      "[serial]\nserial1=%s\nserial2=disabled\n[autoexec]\n@echo off\nmount c \"%s\"\nc:\n%s\nexit\n"
                      % (serial, self.drive, "\n".join(lines)))
        env = dict(os.environ, HOME=self.home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        started = time.time()
        process = subprocess.Popen(["dosbox", "-conf", conf, "-noconsole"], stdin=subprocess.DEVNULL,
                                   stdout=open(os.path.join(self.folder, "dosbox.out"), "wb"),
                                   stderr=subprocess.STDOUT, env=env, start_new_session=True)
        _started.append(process)
        try:
            process.wait(timeout=DOSBOX_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            fail("DOSBox did not end within %d s" % DOSBOX_SECONDS)
        return time.time() - started


def program(arguments="", status_file="STATUS.TXT"):
    """The batch lines that run TARVIK.EXE and keep its exit status, 0 to 5,
    through IF ERRORLEVEL (DOSBox's own status is always 0)."""
    lines = ["TARVIK.EXE %s" % arguments]
    # DOSBox's IF drops the redirection of its command: the level goes
    # through a variable.
    lines += ["SET TS=0"] + ["IF ERRORLEVEL %d SET TS=%d" % (n, n) for n in (1, 2, 3, 4, 5)]
    lines += ["ECHO STATUS %%TS%% > %s" % status_file]
    return lines


def status(box, status_file="STATUS.TXT"):
    data = box.file(status_file)
    return None if data is None else int(data.decode().split()[-1])


def typer(box, *steps):
    """The batch line that installs TYPER.COM with the steps (its steps'
    file: a command line holds at most 126 characters)."""
    box.put("STEPS.TXT", "\n".join(steps) + "\n")
    return ["TYPER.COM @STEPS.TXT"]


def dump(name="SCREEN.BIN"):
    return ["TYPER.COM D " + name]


def screen_rows(data):
    """The 25 rows of a 4000-byte copy of video memory, as text without
    trailing blanks."""
    rows = []
    for row in range(25):
        cells = data[row * 160:(row + 1) * 160:2]
        rows.append(cells.decode("cp437").rstrip())
    return rows
