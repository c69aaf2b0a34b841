"""The real binary in tmux on the built-in board (no TARVIK_COMn: the
default): keys reaching the board, the hot keys, the screen's text and
attributes, the status line, a resize, and the host terminal exactly as it
was after leaving, SIGTERM, SIGHUP and a crash signal. A second run finds
the flash utilities already loaded."""
import os
import re
import signal
import subprocess
import time

import host_e2e
from host_e2e import TARVIK, Tmux, check, need_binaries, noted, wait_until, work_dir

need_binaries()
work = work_dir()
state = os.path.join(work, "state", "sim-board.state")


def run_in_pane(tmux, args="'BR(57600)'", env=""):
    """Starts the program in the pane through a shell that notes the
    terminal's settings before and after, its process id and exit status."""
    for name in ("before", "after", "pid", "rc"):
        path = os.path.join(work, name)
        if os.path.exists(path):
            os.unlink(path)
    wrapper = os.path.join(work, "run.sh")
    with open(wrapper, "w") as f:
        f.write("stty -g > %s/before\n" % work)
        f.write("env -u TARVIK_COM1 -u TARVIK_COM2 LANG=C.UTF-8 TARVIK_SIM_STATE=%s %s %s %s "
                "< /dev/tty &\n" % (state, env, TARVIK, args))
        f.write("echo $! > %s/pid\n" % work)
        f.write("wait $!\necho $? > %s/rc\n" % work)
        f.write("stty -g > %s/after\nsleep 600\n" % work)
    tmux.start("bash %s" % wrapper)
    pid = noted(os.path.join(work, "pid"))
    check(pid is not None, "the shell in the pane starts the program")
    return int(pid)


def note(name):
    """What the shell in the pane has noted, once its line is whole."""
    return noted(os.path.join(work, name), 0)


def finished():
    return note("after") is not None


def terminal_as_before():
    return note("before") == note("after")


def exit_status():
    return int(note("rc"))


tmux = Tmux("terminal")
host_e2e.show_on_failure = lambda: tmux.tmux("capture-pane", "-p", "-t", "t", check_rc=False)
try:
    # ---- First run: the board is loaded ----------------------------------------
    run_in_pane(tmux)
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 20), "the flash utilities come up")
    check(tmux.shows("Loading Flash-Utilities"), "after loading them")
    lines = tmux.lines()
    status = lines[25]
    check("COM1 built-in board 57600 8N1" in status, "the status line names port, device, speed")
    check("a real board: TARVIK_COM1=/dev/ttyUSB0" in status, "and how to use a real board")

    # ---- Keys ---------------------------------------------------------------------
    tmux.keys("k", "e", "y", "s", "Enter")
    check(tmux.shows("PRESS KEYS, ESC ENDS"), "typed letters reach the board")
    tmux.keys("Up", "Down", "Left", "Right", "Home", "PPage", "NPage", "IC", "DC", "C-Left",
              "C-Right", "C-c", "a", "Escape")
    check(tmux.shows("END OF KEYS"), "Esc alone arrives as Esc")
    shown = re.findall(r"KEY ([0-9A-F]{2})", tmux.text())
    expected = ["1E", "1C", "1F", "14", "1D", "01", "02", "1A", "19", "1F", "14", "03", "61", "1B"]
    check(shown[-len(expected):] == expected,
          "arrows, Home, PgUp, PgDn, Ins, Del, Ctrl-arrows, Ctrl-C and a letter arrive "
          "as the program sends them: %s" % " ".join(shown))

    # ---- Hot keys: F1 and Alt-1 open the exit dialog ----------------------------
    tmux.keys("F1")
    check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK (Y/N) ? N")), "F1 asks to leave")
    tmux.keys("n")
    check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK (Y/N) ? n")), "n stays")
    tmux.keys("M-1")
    check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK (Y/N) ? N")), "Alt-1 asks to leave")
    tmux.keys("n")

    # ---- Screen text and attributes ------------------------------------------------
    tmux.keys("d", "r", "a", "w", "Enter")
    check(tmux.shows("TARVIK SIM BOARD SCREEN TEST"), "the board draws its test picture")
    text = tmux.text()
    check("\u2554" + "\u2550" * 55 + "\u2557" in text and "\u2551" in text,
          "box characters appear as their Unicode lines")
    check("\u2500" * 40 in text, "0xC4 is a box line")
    styled = tmux.styled()
    reverse = [l for l in styled.split("\n") if "REVERSE VIDEO" in l][0]
    check(re.search(r"\x1b\[[0-9;]*41[;m][^\x1b]*REVERSE VIDEO", reverse) is not None,
          "reverse video is grey on red, the PC's colours")
    under = [l for l in styled.split("\n") if "UNDERLINED" in l][0]
    check(re.search(r"\x1b\[[0-9;]*44[;m][^\x1b]*UNDERLINED", under) is not None,
          "underline is grey on blue")
    bright = [l for l in styled.split("\n") if "BRIGHT" in l][0]
    check(re.search(r"\x1b\[[0-9;]*(1|97)[;m][^\x1b]*BRIGHT", bright) is not None,
          "intensity is bold or the bright colour")

    # ---- Resize ----------------------------------------------------------------------
    tmux.resize(80, 25)
    check(tmux.shows("TARVIK SIM BOARD SCREEN TEST"), "a terminal of the screen's size shows it")
    check("COM1 built-in board" in tmux.lines()[24], "with the status line on its last row")
    tmux.resize(70, 20)
    check(tmux.shows("at least 80x10"), "a terminal under 80 columns asks for 80x10")
    tmux.resize(100, 30)
    check(tmux.shows("TARVIK SIM BOARD SCREEN TEST"), "the screen comes back at full size")
    check("COM1 built-in board" in tmux.lines()[25], "and the status line with it")

    # ---- Leaving: the terminal as it was -----------------------------------------
    tmux.keys("F1", "y")
    check(wait_until(finished, 10), "F1 and y leave the program")
    check(exit_status() == 0, "with status 0")
    check(terminal_as_before(), "stty -g is the same before and after")
    tmux.stop()

    # ---- A second run: the utilities are already in target memory ------------------
    run_in_pane(tmux)
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 20), "the second run comes up")
    check("Loading Flash-Utilities" not in tmux.text(), "without loading them again")
    pid = int(note("pid"))
    pane_tty = tmux.tmux("list-panes", "-t", "t", "-F", "#{pane_tty}").strip()
    settings = lambda: subprocess.run(["stty", "-F", pane_tty, "-g"], stdout=subprocess.PIPE,
                                      text=True).stdout
    os.kill(pid, signal.SIGTSTP)
    check(wait_until(lambda: settings().strip() == note("before")),
          "stopped (SIGTSTP), the program leaves the terminal as it found it")
    os.kill(pid, signal.SIGCONT)
    check(tmux.shows("TARVIK SIM FLASH UTILITIES"), "continued, it draws its screen again")
    check(settings().strip() != note("before"), "and takes the terminal back")
    alternate = lambda: tmux.tmux("display", "-p", "-t", "t", "#{alternate_on}").strip()
    check(wait_until(lambda: alternate() == "1"), "in its own screen again (the alternate one)")
    os.kill(pid, signal.SIGINT)  # this machine's Ctrl-Break
    time.sleep(0.5)
    check(not finished(), "SIGINT (Ctrl-Break) does not end the program")
    os.kill(pid, signal.SIGTERM)
    check(wait_until(finished, 10), "SIGTERM ends it")
    check(exit_status() == 0 and terminal_as_before(), "with status 0 and the terminal put back")
    check(alternate() == "0", "and the shell's own screen after a stop and a continue")
    tmux.stop()

    run_in_pane(tmux)
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 20), "another run")
    os.kill(int(note("pid")), signal.SIGHUP)
    check(wait_until(finished, 10), "SIGHUP ends it")
    check(exit_status() == 0 and terminal_as_before(), "with status 0 and the terminal put back")
    tmux.stop()

    run_in_pane(tmux)
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 20), "a run to crash")
    os.kill(int(note("pid")), signal.SIGSEGV)
    check(wait_until(finished, 10), "a crash signal ends it")
    check(exit_status() == 128 + signal.SIGSEGV, "by that signal")
    check(terminal_as_before(), "and the terminal is put back first")
    tmux.stop()

    # ---- The terminal goes away -------------------------------------------------------
    pid = run_in_pane(tmux)
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 20), "a run whose terminal goes")
    tmux.stop()
    def gone():
        try:
            os.kill(pid, 0)
            return False
        except ProcessLookupError:
            return True
    check(wait_until(gone, 10), "the program ends when its terminal is gone")
finally:
    tmux.stop()
print("all passed")
