#!/usr/bin/env bash
# tarvik.exe as a Windows user drives it, in a tmux pane under wine, on
# COM1: wine's COM1 is mapped (HKLM\Software\Wine\Ports, set up by
# scripts/windows.sh) to a link that this test points at the pty of
# tarvik-board. The boot and the FLASH load, a command and its answer, the
# three dialogs (exit answered N, a capture, a file sent paced by the echo),
# a script that sends, downloads, captures and exits, and the console put
# back after F1 with the last screen readable in the terminal. The board
# takes the program's bytes at the line rate while the rest waits in the
# pty, as in an adapter's driver.
#
# What wine cannot show: DTR and RTS (a pty has no modem lines, so the
# board's reset on DTR is not seen here), a console window's resize (wine's
# console on a terminal sends no resize events), and the console modes and
# code page of a real console window (each wine program gets a console of
# its own on the terminal; what this test sees put back is the terminal's
# settings), nor the screen the console showed before the program (wine's
# console on a terminal does not draw it again when the program gives back
# the screen buffer it found).
set -euo pipefail
export PYTHONPATH="$TARVIK_SRC/tests/e2e${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - <<'PY'
import os
import subprocess
import time
from host_e2e import *
import host_e2e

exe = os.path.join(os.environ["TARVIK_WIN_BIN"], "tarvik.exe")
board = os.environ.get("TARVIK_BOARD", "")
com1_link = os.environ.get("TARVIK_WINE_COM1", "")
if not os.path.exists(exe) or not os.path.exists(board):
    skip("tarvik.exe or tarvik-board is not built")
if not com1_link:
    skip("wine's COM1 is not mapped (scripts/windows.sh maps it)")

work = work_dir()
board_state = os.path.join(work, "board.state")
pty_path = os.path.join(work, "pty")
serving = started(subprocess.Popen([board, "--line-rate", "--state", board_state, "--path-file", pty_path],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
check(wait_until(lambda: os.path.exists(pty_path) and os.path.getsize(pty_path) > 0), "tarvik-board serves a pty")
pty = open(pty_path).read().strip()
if os.path.lexists(com1_link):
    os.unlink(com1_link)
os.symlink(pty, com1_link)
for name in ("BOOT", "FLASH"):
    os.symlink(os.path.join(os.environ["TARVIK_WIN_BIN"], name), os.path.join(work, name))
os.symlink(exe, os.path.join(work, "tarvik.exe"))


def launch(tmux, args):
    for name in ("before", "after", "rc"):
        if os.path.exists(os.path.join(work, name)):
            os.unlink(os.path.join(work, name))
    wrapper = os.path.join(work, "run.sh")
    with open(wrapper, "w") as f:
        f.write("cd %s\nstty -g > before\n" % work)
        f.write("TARVIK_COM1=COM1 wine ./tarvik.exe %s\n" % args)
        # wine's console host puts the terminal back when it ends, which
        # may be a moment after the program's own process: up to 5 s.
        f.write("echo $? > rc\n"
                "for i in $(seq 50); do [ \"$(stty -g)\" = \"$(cat before)\" ] && break; sleep 0.1; done\n"
                "stty -g > after\nsleep 600\n")
    tmux.start("bash %s" % wrapper)


def ended():
    return wait_until(lambda: os.path.exists(os.path.join(work, "after")), 30)


def status():
    return int(open(os.path.join(work, "rc")).read())


def restored():
    before = open(os.path.join(work, "before")).read()
    after = open(os.path.join(work, "after")).read()
    if before != after:
        print("before: %s\nafter:  %s" % (before.strip(), after.strip()))
    return before == after


tmux = Tmux("wine-terminal")
host_e2e.show_on_failure = lambda: tmux.text()
try:
    launch(tmux, "")
    check(tmux.shows("Loading Flash-Utilities", 60), "the board boots over COM1 at 9600 baud")
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 60), "the flash utilities are loaded and come up")
    check(tmux.shows("COM1 9600 8N1", 5), "the status line shows the port and its speed")

    tmux.type("write hello windows")
    tmux.keys("Enter")
    tmux.type("read")
    tmux.keys("Enter")
    check(tmux.shows("hello windows"), "the board answers a typed command")

    tmux.keys("F1")
    check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK (Y/N) ? N")), "F1 asks")
    tmux.keys("n")
    tmux.type("read")
    tmux.keys("Enter")
    check(wait_until(lambda: tmux.text().count("hello windows") >= 2), "the terminal goes on after N")

    tmux.keys("F3")
    check(wait_until(lambda: tmux.lines()[1].startswith("Output File:")), "F3 asks for a name")
    tmux.type("capture.txt")
    tmux.keys("Enter")
    capture = os.path.join(work, "capture.txt")
    check(wait_until(lambda: os.path.exists(capture)), "the capture file is created")

    with open(os.path.join(work, "send.txt"), "w") as f:
        f.write("write sent by file\r\n")
    tmux.keys("F2")
    check(wait_until(lambda: tmux.lines()[1].startswith("Input File:")), "F2 asks for a name")
    tmux.type("SEND.TXT")  # Windows names match without regard to case
    tmux.keys("Enter")
    check(tmux.shows("write sent by file", 15), "the file's text is echoed by the board")
    tmux.keys("Enter")
    tmux.type("read")
    tmux.keys("Enter")
    check(tmux.shows("sent by file", 10), "the board stored the line sent from the file")

    tmux.keys("F3")
    check(wait_until(lambda: tmux.lines()[1].startswith("Quit output to file (Y/N) ? N")),
          "F3 offers to end the capture")
    tmux.keys("y")
    time.sleep(0.5)
    captured = open(capture, "rb").read()
    check(b"write sent by file" in captured and b"sent by file" in captured,
          "the capture file holds what the board sent")
    check(b"Output File" not in captured and b"Quit output" not in captured, "and nothing of the dialogs")

    tmux.keys("F1")
    check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK")), "F1 asks again")
    tmux.keys("y")
    check(ended(), "the program ends after Y")
    check(status() == 0, "with exit status 0")
    check(restored(), "the terminal settings are as they were")
    check(tmux.shows("EXIT TARVIK (Y/N) ? y", 5) and "\u2502" in tmux.text(),
          "the last screen stays readable, its glyphs intact")
    tmux.stop()

    # A script: the second start finds the utilities in the board and skips
    # the load; the script sends a text, downloads a file, captures and exits.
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
    tmux = Tmux("wine-script")
    host_e2e.show_on_failure = lambda: tmux.text()
    launch(tmux, "'B(57600)' 'SCRIPT(run.scr)'")
    check(ended(), "the script runs to its exit")
    check(status() == 0, "with exit status 0")
    check(restored(), "and the terminal restored")
    cap = open(os.path.join(work, "script.cap"), "rb").read()
    check(b"hello windows" in cap, "the script's text reached the board and the answer was captured")
    check(b"write from a script" in cap and b"WRITTEN" in cap, "the downloaded file reached the board")
finally:
    tmux.stop()
    if os.path.lexists(com1_link):
        os.unlink(com1_link)
PY
