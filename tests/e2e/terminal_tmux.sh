#!/usr/bin/env bash
# The terminal as a user drives it, in tmux on the built-in board: a command
# and its answer, the exit dialog answered N and Y, a file sent paced by the
# board's echo, a capture switched on and off, and a script that sends a
# text, downloads a file, captures and exits with the terminal restored.
set -euo pipefail
export PYTHONPATH="$(dirname "$0")${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - <<'PY'
import os
from host_e2e import *
import host_e2e

need_binaries()
work = work_dir()
state = os.path.join(work, "sim-board.state")


def launch(tmux, args):
    for name in ("before", "after", "rc"):
        if os.path.exists(os.path.join(work, name)):
            os.unlink(os.path.join(work, name))
    wrapper = os.path.join(work, "run.sh")
    with open(wrapper, "w") as f:
        f.write("cd %s\nstty -g > before\n" % work)
        f.write("env -u TARVIK_COM2 LANG=C.UTF-8 TARVIK_COM1=sim TARVIK_SIM_STATE=%s %s %s < /dev/tty\n"
                % (state, TARVIK, args))
        f.write("echo $? > rc\nstty -g > after\nsleep 600\n")
    tmux.start("bash %s" % wrapper)


def ended():
    return wait_until(lambda: os.path.exists(os.path.join(work, "after")), 20)


def restored():
    return open(os.path.join(work, "before")).read() == open(os.path.join(work, "after")).read()


def status():
    return int(open(os.path.join(work, "rc")).read())


tmux = Tmux("terminal-loop")
host_e2e.show_on_failure = lambda: tmux.text()
try:
    launch(tmux, "'BR(57600)'")
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 30), "the flash utilities come up")

    # A command typed to the flash utilities, and its answer.
    tmux.type("write hello flash")
    tmux.keys("Enter")
    tmux.type("read")
    tmux.keys("Enter")
    check(tmux.shows("hello flash"), "the board answers a typed command")

    # F1 answered N keeps the terminal; the cursor goes back to the prompt.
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
    tmux.type(capture)
    tmux.keys("Enter")
    check(wait_until(lambda: os.path.exists(capture)), "the capture file is created")

    # F2: a file sent paced by the board's echo (each character comes back).
    sent = os.path.join(work, "send.txt")
    with open(sent, "w") as f:
        f.write("write sent by file\r\n")
    tmux.keys("F2")
    check(wait_until(lambda: tmux.lines()[1].startswith("Input File:")), "F2 asks for a name")
    tmux.type(sent)
    tmux.keys("Enter")
    check(tmux.shows("write sent by file", 10), "the file's text is echoed by the board")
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
    check(b"Input File" not in captured and b"Quit output" not in captured,
          "and nothing of the dialogs")

    # F1 answered Y leaves with status 0 and the terminal as it was.
    tmux.keys("F1")
    check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK")), "F1 asks again")
    tmux.keys("y")
    check(ended(), "the program ends after Y")
    check(status() == 0, "with exit status 0")
    check(restored(), "and the terminal settings as they were")
    tmux.stop()

    # A script: send a text, download a file, capture, exit.
    with open(os.path.join(work, "hello.txt"), "w") as f:
        f.write("write from a script\r\n")
    with open(os.path.join(work, "run.scr"), "w") as f:
        # In a script's text an r ends the text as CR: "dir" sends d, i, CR.
        f.write("10: outp script.cap\n"
                "10: dir\n"
                "10: dnld hello.txt\n"
                "10: \"r\"\n"
                "10: \"dir\"\n"
                "20: outp script.cap\n"
                "10: exit\n")
    tmux = Tmux("terminal-script")
    host_e2e.show_on_failure = lambda: tmux.text()
    launch(tmux, "'BR(57600)' 'SCRIPT(run.scr)'")
    check(ended(), "the script runs to its exit")
    check(status() == 0, "with exit status 0")
    check(restored(), "and the terminal restored")
    cap = open(os.path.join(work, "script.cap"), "rb").read()
    check(b"hello flash" in cap, "the script's text reached the board and the answer was captured")
    check(b"write from a script" in cap and b"WRITTEN" in cap,
          "the downloaded file reached the board and was stored")
    check(b"from a script" in cap.split(b"WRITTEN", 1)[1], "and the board lists it")
finally:
    tmux.stop()
PY
