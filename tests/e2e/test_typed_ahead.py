# Keys typed after a hot key in one go (as a paste or tmux send-keys gives
# them) go to the dialog the hot key opens, never to the board: F2 and a
# name and Enter, F3 and a name and Enter, the overwrite question, the quit
# question, and F1 y.
import os

import host_e2e
from host_e2e import Tmux, check, need_binaries, wait_until, work_dir, TARVIK

need_binaries()
work = work_dir()
state = os.path.join(work, "sim-board.state")
rc = os.path.join(work, "rc")


def keys_at_once(tmux, *keys):
    """All keys in one tmux command: they reach the program together."""
    tmux.tmux("send-keys", "-t", "t", *keys)


def spelled(text):
    return [c for c in text]


with open(os.path.join(work, "send.txt"), "w") as f:
    f.write("write typed ahead\r\n")

tmux = Tmux("typed-ahead")
host_e2e.show_on_failure = lambda: tmux.text()
try:
    tmux.start("bash -c 'cd %s && env -u TARVIK_COM2 LANG=C.UTF-8 TARVIK_COM1=sim TARVIK_SIM_STATE=%s "
               "%s BR\\(57600\\) < /dev/tty; echo $? > rc; sleep 600'" % (work, state, TARVIK))
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 30), "the flash utilities come up")

    keys_at_once(tmux, "F2", *spelled("send.txt"), "Enter")
    check(tmux.shows("> write typed ahead", 10), "F2 and the name typed at once send the file")
    tmux.keys("Enter")  # a file's line ends are not sent
    check(tmux.shows("WRITTEN", 10), "and the board stores its line")
    check("UNKNOWN COMMAND" not in tmux.text(), "and the board never got the name")

    capture = os.path.join(work, "cap.txt")
    keys_at_once(tmux, "F3", *spelled("cap.txt"), "Enter")
    check(wait_until(lambda: os.path.exists(capture)), "F3 and the name typed at once capture")
    keys_at_once(tmux, "F3", "y")
    check(wait_until(lambda: tmux.lines()[1].startswith("Quit output to file (Y/N) ? y")),
          "the quit question takes the y")
    keys_at_once(tmux, "F3", *spelled("cap.txt"), "Enter", "y")
    check(wait_until(lambda: tmux.lines()[1].startswith("Overwrite existing file (Y/N) ? y")),
          "the overwrite question takes the y")
    tmux.type("read")
    tmux.keys("Enter")
    check(wait_until(lambda: tmux.text().count("typed ahead") >= 2), "the board answers the read")
    check("UNKNOWN COMMAND" not in tmux.text(), "no name or answer reached the board")

    keys_at_once(tmux, "F1", "y")
    check(wait_until(lambda: os.path.exists(rc) and os.path.getsize(rc) > 0, 10), "F1 y typed at once ends")
    check(open(rc).read().strip() == "0", "with status 0")
    check(b"typed ahead" in open(capture, "rb").read(), "and capture was on again after the overwrite")
finally:
    tmux.stop()
