# The screen in DOSBox, read from video memory, is what the Linux program
# shows for the same session: the banner, the boot, the greeting, and the
# board's screen test drawn with the screen control set (cursor address,
# clearing, line drawing, reverse, underline and bright).
import os
import shutil
import subprocess
import time
import dos_e2e as d

d.need_binaries()
if shutil.which("tmux") is None:
    d.fail("tmux is not installed")

box = d.DosBox("screen")
board = d.Board(box.folder)
try:
    steps = d.typer(box, "/UTILITIES_1.0", "T5", "=draw", "CR", "/ALL_THREE", "T10", "S",
                    "F1", "/EXIT_TARVIK", "=y")
    box.run(steps + d.program() + d.dump(), board)
finally:
    board.stop()
data = box.file("SCREEN.BIN")
dos_rows = d.screen_rows(data)
d.check(d.status(box) == 0, "the DOS session ends with status 0", "\n".join(dos_rows))


def attribute(rows_data, row, text):
    line = rows_data[row * 160:(row + 1) * 160:2].decode("cp437")
    return rows_data[row * 160 + 2 * line.index(text) + 1]


kinds = [attribute(data, row, text) for row, text in [(4, "NORMAL"), (5, "REVERSE"), (6, "UNDERLINED"),
                                                       (7, "BRIGHT"), (8, "ALL THREE")]]
d.check(len(set(kinds)) == 5, "normal, reverse, underlined, bright and all three have attributes of their own "
        "in video memory: %s" % " ".join("%02X" % k for k in kinds))

# The Linux program in tmux: the PC's 25 rows, then its status line.
linux = d.work_dir("screen-linux")
board = d.Board(linux)
socket = "tarvik-dos-screen-%d" % os.getpid()


def tmux(*args):
    env = dict(os.environ, LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    return subprocess.run(["tmux", "-u", "-L", socket, "-f", "/dev/null"] + list(args), env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stdout


def pane():
    return tmux("capture-pane", "-p", "-t", "t").split("\n")


def wait_for(condition, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.1)
    return False


try:
    command = "TARVIK_COM1=%s %s" % (board.pty, os.path.join(d.BIN, "tarvik"))
    tmux("new-session", "-d", "-s", "t", "-x", "80", "-y", "26", "env -u TARVIK " + command)
    d.check(wait_for(lambda: any("UTILITIES 1.0" in row for row in pane())), "the Linux program greets",
            lambda: "\n".join(pane()))
    tmux("send-keys", "-t", "t", "-l", "draw")
    tmux("send-keys", "-t", "t", "Enter")
    wait_for(lambda: len(pane()) > 14 and pane()[14].rstrip() == ">", 30)
    linux_rows = [row.rstrip() for row in pane()[:25]]
finally:
    tmux("kill-server")
    board.stop()
different = [(i, dos_rows[i], linux_rows[i]) for i in range(25) if dos_rows[i] != linux_rows[i]]
d.check(not different, "the 25 rows are the same on DOS and on Linux",
        lambda: "\n".join("row %d:\n  DOS:   %r\n  Linux: %r" % row for row in different))
