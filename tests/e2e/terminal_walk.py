# The terminal as a user drives it, in a tmux pane, the same walk on every
# host: the boot and the flash utilities coming up, a command and its
# answer, the exit dialog answered N, a capture switched on, a file sent
# paced by the board's echo, the capture switched off (it holds the board's
# output and nothing of the dialogs), F1 and Y leaving with status 0, the
# terminal's settings as they were and the last screen readable; then a
# second start with a script that sends a text, downloads a file, captures
# and exits. Each host's test says how the program is started in the pane
# (a Launcher) and what its status line shows.
import os
import time

import host_e2e
from host_e2e import Tmux, check, noted, wait_until


class Launcher:
    """How a host runs the program in a pane, in the folder work: command
    is the shell line for the given arguments, run after stty -g notes the
    terminal; settle is shell run after the program ends, before stty -g
    notes it again (a console host may put the terminal back a moment
    later)."""

    def __init__(self, name, command, first_args, script_args, status, send_name="send.txt",
                 settle="", seconds=30):
        self.name = name
        self.command = command
        self.first_args = first_args
        self.script_args = script_args
        self.status = status
        self.send_name = send_name
        self.settle = settle
        self.seconds = seconds


def launch(tmux, work, launcher, args):
    for name in ("before", "after", "rc"):
        if os.path.exists(os.path.join(work, name)):
            os.unlink(os.path.join(work, name))
    wrapper = os.path.join(work, "run.sh")
    with open(wrapper, "w") as f:
        f.write("cd %s\nstty -g > before\n" % work)
        f.write(launcher.command(args) + "\n")
        f.write("echo $? > rc\n%sstty -g > after\nsleep 600\n" % launcher.settle)
    tmux.start("bash %s" % wrapper)


def ended(work, launcher):
    return noted(os.path.join(work, "after"), launcher.seconds) is not None


def status(work):
    return int(noted(os.path.join(work, "rc")))


def restored(work):
    before, after = noted(os.path.join(work, "before")), noted(os.path.join(work, "after"))
    if before != after:
        print("before: %s\nafter:  %s" % (before, after))
    return before == after


def walk(work, launcher):
    seconds = launcher.seconds
    tmux = Tmux(launcher.name)
    host_e2e.show_on_failure = lambda: tmux.text()
    try:
        launch(tmux, work, launcher, launcher.first_args)
        check(tmux.shows("TARVIK SIM FLASH UTILITIES", 2 * seconds), "the flash utilities come up")
        check(tmux.shows(launcher.status, 5), "the status line shows " + launcher.status)

        # A command typed to the flash utilities, and its answer.
        tmux.type("write hello flash")
        tmux.keys("Enter")
        tmux.type("read")
        tmux.keys("Enter")
        check(tmux.shows("hello flash"), "the board answers a typed command")

        # F1 answered N keeps the terminal.
        tmux.keys("F1")
        check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK (Y/N) ? N")), "F1 asks")
        tmux.keys("n")
        check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK (Y/N) ? n")), "N is shown")
        tmux.type("read")
        tmux.keys("Enter")
        check(wait_until(lambda: tmux.text().count("hello flash") >= 2), "the terminal goes on after N")

        # F3: capture to a new file.
        capture = os.path.join(work, "capture.txt")
        tmux.keys("F3")
        check(wait_until(lambda: tmux.lines()[1].startswith("Output File:")), "F3 asks for a name")
        tmux.type("capture.txt")
        tmux.keys("Enter")
        check(wait_until(lambda: os.path.exists(capture)), "the capture file is created")

        # F2: a file sent paced by the board's echo (each character comes back).
        with open(os.path.join(work, "send.txt"), "w") as f:
            f.write("write sent by file\r\n")
        tmux.keys("F2")
        check(wait_until(lambda: tmux.lines()[1].startswith("Input File:")), "F2 asks for a name")
        tmux.type(launcher.send_name)
        tmux.keys("Enter")
        check(tmux.shows("write sent by file", seconds / 2), "the file's text is echoed by the board")
        tmux.keys("Enter")
        tmux.type("read")
        tmux.keys("Enter")
        check(tmux.shows("sent by file", 10), "the board stored the line sent from the file")

        # F3 again: quit the capture; the file holds the target's output only.
        tmux.keys("F3")
        check(wait_until(lambda: tmux.lines()[1].startswith("Quit output to file (Y/N) ? N")),
              "F3 offers to end the capture")
        tmux.keys("y")
        time.sleep(0.5)
        captured = open(capture, "rb").read()
        check(b"write sent by file" in captured and b"sent by file" in captured,
              "the capture file holds what the board sent")
        check(b"Input File" not in captured and b"Output File" not in captured
              and b"Quit output" not in captured, "and nothing of the dialogs")

        # F1 answered Y leaves with status 0 and the terminal as it was.
        tmux.keys("F1")
        check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK")), "F1 asks again")
        tmux.keys("y")
        check(ended(work, launcher), "the program ends after Y")
        check(status(work) == 0, "with exit status 0")
        check(restored(work), "and the terminal settings as they were")
        check(tmux.shows("EXIT TARVIK (Y/N) ? y", 5) and "\u2502" in tmux.text(),
              "the last screen stays readable, its glyphs intact")
        tmux.stop()

        # A second start finds the utilities in the board; its script sends
        # a text, downloads a file, captures and exits. In a script's text an
        # r ends the text as CR: "dir" sends d, i, CR.
        with open(os.path.join(work, "hello.txt"), "w") as f:
            f.write("write from a script\r\n")
        with open(os.path.join(work, "run.scr"), "w") as f:
            f.write("10: outp script.cap\n"
                    "10: dir\n"
                    "10: dnld hello.txt\n"
                    "10: \"r\"\n"
                    "10: \"dir\"\n"
                    "20: outp script.cap\n"
                    "10: exit\n")
        tmux = Tmux(launcher.name + "-script")
        host_e2e.show_on_failure = lambda: tmux.text()
        launch(tmux, work, launcher, launcher.script_args)
        check(ended(work, launcher), "the script runs to its exit")
        check(status(work) == 0, "with exit status 0")
        check(restored(work), "and the terminal restored")
        cap = open(os.path.join(work, "script.cap"), "rb").read()
        check(b"hello flash" in cap, "the script's text reached the board and the answer was captured")
        check(b"write from a script" in cap and b"WRITTEN" in cap,
              "the downloaded file reached the board and was stored")
        check(b"from a script" in cap.split(b"WRITTEN", 1)[1], "and the board lists it")
    finally:
        tmux.stop()
