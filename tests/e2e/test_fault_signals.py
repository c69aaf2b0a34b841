"""SIGTERM and SIGHUP at each stage of the start and the boot, in tmux on the
board's pty: right as the program starts, while the identification byte
is awaited, while BOOT is streamed, while FLASH is loaded, and in the
terminal. Each time the program ends with status 0 (4 while, or once, a
boot that did not reach the utilities runs), the host terminal's
settings (stty -g) and the pane's modes are as they were, and the
board's pty is put back. (A signal that comes before the program has
its handlers ends it as the signal does, with the terminal untouched.)"""
import os
import signal
import subprocess
import termios
import time

import host_e2e
from host_e2e import BOARD, TARVIK, Tmux, check, need_binaries, noted, wait_until, work_dir

need_binaries(board=True)
work = work_dir()

MODES = "#{alternate_on}|#{cursor_flag}|#{keypad_cursor_flag}|#{keypad_flag}|#{mouse_any_flag}"


def received(log):
    return os.path.getsize(log) if os.path.exists(log) else 0


def pty_settings(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


def run(stage, signal_number, extra_board_args, moment, attempt=""):
    tag = "%s-%s%s" % (stage, signal_number.name, attempt)
    run_dir = os.path.join(work, tag)
    os.mkdir(run_dir)
    log = os.path.join(run_dir, "board.log")
    path_file = os.path.join(run_dir, "path")
    board = subprocess.Popen([BOARD, "--state", os.path.join(run_dir, "state"), "--log", log,
                              "--path-file", path_file] + extra_board_args, stdout=subprocess.DEVNULL)
    tmux = Tmux("signals")
    host_e2e.show_on_failure = lambda: tmux.text()
    try:
        check(wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0),
              tag + ": the board has its pty")
        pty_path = open(path_file).read().strip()
        # Read and closed again: a pty that another program holds open is
        # refused as someone's terminal.
        pty_found = pty_settings(pty_path)
        wrapper = os.path.join(run_dir, "run.sh")
        with open(wrapper, "w") as f:
            f.write("cd %s\nstty -g > before\ntouch ready\nwhile [ ! -e go ]; do sleep 0.05; done\n" % run_dir)
            f.write("sh -c 'echo $$ > pid; exec env LANG=C.UTF-8 TARVIK_COM1=%s %s \"BR(9600)\"' < /dev/tty\n"
                    % (pty_path, TARVIK))
            f.write("echo $? > rc\nstty -g > after\ntouch done\nsleep 600\n")
        tmux.start("bash %s" % wrapper)
        check(wait_until(lambda: os.path.exists(os.path.join(run_dir, "ready"))), tag + ": the shell is ready")
        time.sleep(0.2)
        modes_before = tmux.tmux("display", "-p", "-t", "t", MODES).strip()
        open(os.path.join(run_dir, "go"), "w").close()
        check(noted(os.path.join(run_dir, "pid")) is not None, tag + ": the program starts")
        time.sleep(0.05)
        pid = int(noted(os.path.join(run_dir, "pid")))
        moment(tmux, log)
        os.kill(pid, signal_number)
        check(wait_until(lambda: os.path.exists(os.path.join(run_dir, "done")), 10), tag + ": the signal ends it")
        status = int(noted(os.path.join(run_dir, "rc")))
        if stage == "start":
            check(status in (0, 4, 128 + signal_number), tag + ": with status 0 or 4, or the signal's own")
        elif stage in ("id", "boot", "flash"):
            check(status == 4, tag + ": with status 4: the boot did not reach the utilities")
        else:
            check(status == 0, tag + ": with status 0")
        before = noted(os.path.join(run_dir, "before")).strip()
        after = noted(os.path.join(run_dir, "after")).strip()
        check(before == after, tag + ": the terminal settings are as they were"
              + ("" if before == after else " (before %s, after %s)" % (before, after)))
        time.sleep(0.2)
        check(tmux.tmux("display", "-p", "-t", "t", MODES).strip() == modes_before,
              tag + ": and so are the pane's modes")
        check(pty_settings(pty_path) == pty_found, tag + ": the serial device is put back")
    finally:
        tmux.stop()
        board.terminate()
        board.wait()


def at_start(delay):
    return lambda tmux, log: time.sleep(delay)


def awaiting_id(tmux, log):
    # The board stays silent: the program waits for the identification byte.
    check(wait_until(lambda: received(log) >= 1, 10), "the wake-up byte is out")


def boot_stream(tmux, log):
    check(wait_until(lambda: received(log) > 50, 10), "the BOOT stream is under way")


def flash_load(tmux, log):
    check(tmux.shows("Loading Flash-Utilities", 20), "the FLASH load has begun")


def terminal(tmux, log):
    check(tmux.shows("TARVIK SIM FLASH UTILITIES", 60), "the flash utilities run")


for signal_number in (signal.SIGTERM, signal.SIGHUP):
    for attempt, delay in enumerate((0.0, 0.02, 0.05, 0.1, 0.2, 0.35, 0.7)):
        run("start", signal_number, ["--id", "-1"], at_start(delay), "-%d" % attempt)
    run("id", signal_number, ["--id", "-1"], awaiting_id)
    run("boot", signal_number, [], boot_stream)
    run("flash", signal_number, [], flash_load)
    run("terminal", signal_number, [], terminal)
