# Helpers of the host end-to-end tests: a serial device on a pseudo-terminal
# that the test controls byte by byte, the real binary started with a given
# environment, and a tmux server of the test's own. Whatever a test starts
# through them ends with it, however the test ends.
import atexit
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time

BIN = os.environ.get("TARVIK_BIN", "")
SRC = os.environ.get("TARVIK_SRC", "")
TARVIK = os.path.join(BIN, "tarvik")
BOARD = os.path.join(BIN, "tarvik-board")

# Whatever a test starts through started() is ended with it, also when a
# check fails or the test is interrupted (Ctrl-C, SIGTERM, SIGHUP), so that
# no program is left waiting for a pty that another test gets next.
_started = []


def started(process):
    _started.append(process)
    _reaper_note("pid %d %s" % (process.pid, _start_time(process.pid)))
    return process


def _end_started():
    for process in _started:
        if process.poll() is None:
            process.kill()
            process.wait()


atexit.register(_end_started)


def _interrupted(number, frame):
    sys.exit(128 + number)  # atexit and every finally still run


for _number in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_number, _interrupted)


# A test killed outright (a CTest time-out, kill -9) runs no atexit. A
# watcher outside the test's process tree, so that killing the tree leaves
# it, ends what the test noted (its programs, its tmux servers) once the
# test is gone, and then itself; after a test that ended them itself it
# finds nothing left.
_reaper_file = None


def _start_time(pid):
    try:
        return open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[19]
    except (OSError, IndexError):
        return ""


def _reaper_note(line):
    global _reaper_file
    if _reaper_file is None:
        fd, _reaper_file = tempfile.mkstemp(prefix="tarvik-e2e-reap-")
        os.close(fd)
        subprocess.run([sys.executable, os.path.abspath(__file__), "--reap", str(os.getpid()),
                        _start_time(os.getpid()), _reaper_file],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(_reaper_file, "a") as f:
        f.write(line + "\n")


def _remove_quietly(path):
    try:
        os.unlink(path)
    except OSError:
        pass


def _reap(test_pid, test_start, notes):
    if os.fork() != 0:
        os._exit(0)  # the test's run() returns; the watcher lives on alone
    os.setsid()
    while _start_time(test_pid) == test_start:
        time.sleep(0.5)
    try:
        lines = open(notes).read().split("\n")
    except OSError:
        return
    for line in lines:
        fields = line.split()
        if len(fields) == 3 and fields[0] == "pid" and _start_time(int(fields[1])) == fields[2]:
            os.kill(int(fields[1]), signal.SIGKILL)
        elif len(fields) == 2 and fields[0] == "tmux":
            subprocess.run(["tmux", "-L", fields[1], "kill-server"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _remove_quietly(notes)


def skip(why):
    print("SKIP: " + why)
    sys.exit(0)


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


# What a failed check shows besides its text (the pane, say).
show_on_failure = None


def check(condition, why):
    if not condition:
        if show_on_failure is not None:
            print(show_on_failure())
        fail(why)
    print("ok: " + why)


def wait_until(condition, seconds=5.0, step=0.05):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(step)
    return condition()


def noted(path, seconds=10.0):
    """What a shell in a pane noted in a file (echo $? > rc, stty -g >
    after), once its whole line is in: the file is there before its text.
    None when it does not come in time."""
    def whole():
        try:
            with open(path) as f:
                return f.read().endswith("\n")
        except OSError:
            return False
    if not wait_until(whole, seconds):
        return None
    with open(path) as f:
        return f.read().strip()


def work_dir():
    path = tempfile.mkdtemp(prefix="tarvik-host-e2e-")
    atexit.register(shutil.rmtree, path, True)
    return path


class Device:
    """A serial device: the slave of a pty, reached through a symbolic link
    (as /dev/serial/by-id names a USB adapter), with the master kept here.
    Everything the program sends is collected."""

    def __init__(self, link):
        self.link = link
        self.received = bytearray()
        self.lock = threading.Lock()
        self.master = None
        self.reader = None
        self.open()

    def open(self):
        master, slave = pty.openpty()
        self.slave_name = os.ttyname(slave)
        os.close(slave)
        if os.path.lexists(self.link):
            os.unlink(self.link)
        os.symlink(self.slave_name, self.link)
        self.master = master
        self.running = True
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        master = self.master
        while self.running:
            try:
                ready = select.select([master], [], [], 0.05)[0]
                if ready:
                    data = os.read(master, 4096)
                    with self.lock:
                        self.received += data
            except OSError:
                time.sleep(0.05)

    def close(self):
        """The device vanishes: the master closes and the link is gone."""
        self.running = False
        self.reader.join()
        os.close(self.master)
        self.master = None
        if os.path.lexists(self.link):
            os.unlink(self.link)

    def send(self, data):
        os.write(self.master, data)

    def take(self):
        with self.lock:
            data = bytes(self.received)
            self.received.clear()
            return data

    def seen(self):
        with self.lock:
            return bytes(self.received)

    def settings(self):
        """The slave's termios as another opener sees it, read through the
        master: the program holds the slave for itself, and only root may
        open it a second time."""
        return termios.tcgetattr(self.master)


def start(args, env_extra, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, cwd=None):
    env = dict(os.environ)
    for name in ["TARVIK", "TARVIK_COM1", "TARVIK_COM2", "TARVIK_COM3", "TARVIK_COM4"]:
        env.pop(name, None)
    env.update(env_extra)
    return started(subprocess.Popen([TARVIK] + list(args), stdin=stdin, stdout=stdout,
                                    stderr=subprocess.PIPE, env=env, cwd=cwd))


def ended(process, seconds=5.0):
    try:
        process.wait(timeout=seconds)
        return True
    except subprocess.TimeoutExpired:
        return False


class Tmux:
    """A tmux server of the test's own, with one session."""

    def __init__(self, name, columns=100, rows=30):
        self.name = name
        self.started = 0
        self.socket = None
        self.columns = columns
        self.rows = rows

    def tmux(self, *args, check_rc=True):
        env = dict(os.environ, LANG="C.UTF-8")
        env.pop("LC_ALL", None)
        result = subprocess.run(["tmux", "-u", "-L", self.socket, "-f", "/dev/null"] + list(args),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=env)
        if check_rc and result.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), result.stderr))
        return result.stdout

    def start(self, command):
        # A server of its own for every start: one being stopped is never
        # asked to start again.
        if not self.started:
            atexit.register(self.stop)  # also for a test that has no finally
        self.started += 1
        self.socket = "tarvik-e2e-%s-%d-%d" % (self.name, os.getpid(), self.started)
        _reaper_note("tmux " + self.socket)
        self.tmux("new-session", "-d", "-s", "t", "-x", str(self.columns), "-y", str(self.rows),
                  command)
        self.tmux("set-option", "-g", "window-size", "manual")

    def keys(self, *keys, pause=0.25):
        for key in keys:
            self.tmux("send-keys", "-t", "t", key)
            time.sleep(pause)

    def type(self, text, pause=0.25):
        self.tmux("send-keys", "-t", "t", "-l", text)
        time.sleep(pause)

    def text(self):
        return self.tmux("capture-pane", "-p", "-t", "t")

    def styled(self):
        return self.tmux("capture-pane", "-p", "-e", "-t", "t")

    def lines(self):
        return self.text().split("\n")

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", "t", "-x", str(columns), "-y", str(rows))

    def shows(self, text, seconds=5.0):
        return wait_until(lambda: text in self.text(), seconds)

    def stop(self):
        """Ends the server and waits until the programs in its panes have
        ended too, so that the next start finds their devices free."""
        if self.socket is None:
            return
        path = self.tmux("display-message", "-p", "#{socket_path}", check_rc=False).strip()
        panes = [int(pid) for pid in self.tmux("list-panes", "-a", "-F", "#{pane_pid}",
                                                check_rc=False).split()]
        in_panes = _with_descendants(panes)
        self.tmux("kill-server", check_rc=False)
        if not wait_until(lambda: not any(_alive(pid, start) for pid, start in in_panes), 5):
            for pid, start in in_panes:
                if _alive(pid, start):
                    os.kill(pid, signal.SIGKILL)
        if path and os.path.exists(path):
            os.unlink(path)  # tmux leaves its socket behind
        self.socket = None


def _with_descendants(pids):
    """The processes and all their descendants, as (pid, start time)."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                fields = open("/proc/%s/stat" % name).read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append(int(name))
    found = []
    todo = list(pids)
    while todo:
        pid = todo.pop()
        found.append((pid, _start_time(pid)))
        todo += children.get(pid, [])
    return found


def _alive(pid, start):
    """Running, and still the same process (not a zombie, not a new one)."""
    try:
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    except OSError:
        return False
    return fields[0] != "Z" and fields[19] == start


def cpu_ticks(pid):
    """User and system time of a process, in clock ticks."""
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def system_program(name):
    """A program of the system's, also where a normal user's PATH does not
    look (ser2net and mount live in /usr/sbin or /sbin); None without it."""
    found = shutil.which(name)
    for folder in ("/usr/sbin", "/sbin"):
        path = os.path.join(folder, name)
        if found is None and os.access(path, os.X_OK):
            found = path
    return found


def need_binaries(board=False):
    if not os.path.exists(TARVIK):
        skip("the program is not built yet")
    if board and not os.path.exists(BOARD):
        skip("tarvik-board is not built yet")
    if shutil.which("tmux") is None:
        fail("tmux is not installed (scripts/deps.sh installs it)")


if __name__ == "__main__" and sys.argv[1:2] == ["--reap"]:
    _reap(int(sys.argv[2]), sys.argv[3], sys.argv[4])
