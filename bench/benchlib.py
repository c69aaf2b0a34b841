"""Shared pieces of the side-by-side benchmarks: a serial line made of a pty,
the programs under test and how each is started, a private tmux server per
run, and CPU, wake-up and memory figures read from /proc."""

import os
import select
import shutil
import subprocess
import tempfile
import time
import tty

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
BUILD = os.environ.get("TARVIK_BIN", os.path.join(os.path.dirname(__file__), "..", "build-bench"))
# The program linked statically (TARVIK_STATIC), run as "tarvik-static".
STATIC_BUILD = os.environ.get("TARVIK_STATIC_BIN",
                              os.path.join(os.path.dirname(__file__), "..", "build-bench-static"))
TRIGGER = b"G"  # the byte every program sends to the line to start a run


def is_tarvik(name):
    return name in ("tarvik", "tarvik-static")


def tarvik_path(name="tarvik"):
    return os.path.abspath(os.path.join(STATIC_BUILD if name == "tarvik-static" else BUILD, "tarvik"))


class SerialPty:
    """The far end of a serial line: the master of a pty whose slave the
    program under test opens as its serial device."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        tty.setraw(slave)  # no echo back before the program sets the line up
        os.close(slave)
        os.set_blocking(self.master, False)

    def read_available(self):
        try:
            return os.read(self.master, 65536)
        except (BlockingIOError, OSError):
            return b""

    def wait_for(self, byte, timeout):
        """Reads until byte has come from the program; everything before it
        (a wake-up byte, a greeting) is dropped."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            select.select([self.master], [], [], 0.05)
            if byte in self.read_available():
                return True
        return False

    def close(self):
        os.close(self.master)


PEERS = ("tarvik", "picocom", "tio", "minicom")


def program_command(name, device, workdir, script_lines=None):
    """The shell command that runs one program on device, capturing what it
    shows into workdir/capture.txt. Tarvik takes a script (its capture is
    started by the script's "outp"); the peers are given their log options."""
    if is_tarvik(name):
        args = ["1", "B(57600)"]
        if script_lines is not None:
            with open(os.path.join(workdir, "bench.scr"), "w") as f:
                f.write("\n".join(script_lines) + "\n")
            args.append("S(bench.scr)")
        quoted = " ".join("'%s'" % a for a in args)
        # BENCH_WRAP puts a profiler in front of the program (valgrind, perf).
        wrap = os.environ.get("BENCH_WRAP", "")
        return "exec env TARVIK_COM1=%s %s %s %s" % (device, wrap, tarvik_path(name), quoted)
    capture = os.path.join(workdir, "capture.txt")
    if name == "picocom":
        return "exec picocom -q -b 57600 --logfile %s %s" % (capture, device)
    if name == "tio":
        return "exec tio -b 57600 --log --log-file %s %s" % (capture, device)
    if name == "minicom":
        # A private configuration: no modem init, no status line.
        return "exec env HOME=%s minicom -o -w -b 57600 -D %s -C %s" % (workdir, device, capture)
    raise ValueError(name)


def available(name):
    if is_tarvik(name):
        return os.access(tarvik_path(name), os.X_OK)
    return shutil.which(name) is not None


# The pane: 80 columns and the 25 rows of the PC's screen, plus the one row
# of the program's status line (it asks for 80x26), the same for every peer.
# BENCH_ROWS runs the benchmarks in a pane of other height: 25 (the PC's
# screen and no status line) and 24 (a terminal shorter than the screen).
PANE_COLUMNS = 80
PANE_ROWS = int(os.environ.get("BENCH_ROWS", "26"))


class TmuxRun:
    """One program in a pane of a tmux server of its own, so that the
    server's CPU belongs to this run alone."""

    def __init__(self, command, workdir, columns=PANE_COLUMNS, rows=PANE_ROWS):
        self.socket = "tarvik-bench-%d-%d" % (os.getpid(), int(time.monotonic() * 1000))
        self.workdir = workdir
        conf = os.path.join(workdir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g default-terminal screen\nset -g history-limit 2000\n")
        self.tmux(["-f", conf, "new-session", "-d", "-x", str(columns), "-y", str(rows),
                   "-s", "bench", "-c", workdir, command])
        self.server_pid = int(self.tmux(["display", "-p", "-t", "bench", "#{pid}"]).strip())
        self.pane_pid = int(self.tmux(["display", "-p", "-t", "bench", "#{pane_pid}"]).strip())

    def tmux(self, args):
        return subprocess.run(["tmux", "-L", self.socket] + args, check=True,
                              capture_output=True, text=True).stdout

    def capture(self):
        try:
            return self.tmux(["capture-pane", "-p", "-t", "bench"])
        except subprocess.CalledProcessError:
            return ""

    def keys(self, *keys):
        self.tmux(["send-keys", "-t", "bench"] + list(keys))

    def wait_screen(self, text, timeout, interval=0.05):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in self.capture():
                return True
            time.sleep(interval)
        return False

    def seconds_between(self, first, second, first_timeout, second_timeout):
        """The time from first showing on the screen to second showing
        (polled every 5 ms), or None when either does not come."""
        if not self.wait_screen(first, first_timeout, 0.005):
            return None
        t0 = time.monotonic()
        if not self.wait_screen(second, second_timeout, 0.005):
            return None
        return time.monotonic() - t0

    def close(self):
        try:
            os.kill(self.pane_pid, 15)
        except ProcessLookupError:
            pass
        for _ in range(100):
            if not os.path.exists("/proc/%d" % self.pane_pid):
                break
            time.sleep(0.02)
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def cpu_seconds(pid):
    """User plus system time of a process and its finished children."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except FileNotFoundError:
        return 0.0
    utime, stime, cutime, cstime = (int(x) for x in fields[11:15])
    return (utime + stime + cutime + cstime) / CLOCK_TICKS


def wakeups(pid):
    """Voluntary context switches of every thread: each time the process
    went to sleep and was woken again (being put off the CPU by the
    scheduler is no wake-up and is not counted)."""
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        total += int(line.split()[1])
    except FileNotFoundError:
        pass
    return total


def memory_kib(pid):
    """Resident now and the peak so far, in KiB."""
    rss = hwm = 0
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
                elif line.startswith("VmHWM:"):
                    hwm = int(line.split()[1])
    except FileNotFoundError:
        pass
    return rss, hwm


def workdir(prefix):
    return tempfile.mkdtemp(prefix=prefix)


def median(values):
    s = sorted(values)
    n = len(s)
    if n == 0:
        return float("nan")
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def percentile(values, p):
    s = sorted(values)
    if not s:
        return float("nan")
    k = min(len(s) - 1, max(0, int(round(p / 100.0 * (len(s) - 1)))))
    return s[k]


def cores():
    return os.cpu_count()
