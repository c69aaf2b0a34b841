"""A board in a lab: the simulated board on a pty exported by Debian's real
ser2net on 127.0.0.1. Through rfc2217:// the program boots it, loads its
utilities and runs a script, and the rate it chose is the pty's; in a
terminal the status line names the address, and ser2net stopped and
started again is reconnected. A raw TCP port works at the server's rate,
the two kinds of port mixed up are named, and garbage Telnet commands from
the server change nothing."""
import os
import shutil
import signal
import subprocess
import time

import host_e2e
from host_e2e import (SRC, TARVIK, Tmux, check, ended, need_binaries, noted, start, started,
    wait_until, work_dir)
from lab_e2e import Board, Relay, SPEEDS, Ser2net

need_binaries(board=True)
work = work_dir()
examples = os.path.join(work, "examples")
shutil.copytree(os.path.join(SRC, "examples"), examples)


def run_script(name, address, rate, board_name):
    """An example script with no terminal, as CI runs one; its output. The
    board is reset after it."""
    out = os.path.join(examples, board_name + "-" + name + ".out")
    status = subprocess.run(["timeout", "90", TARVIK, "B(%d)" % rate, "S(%s.scr)" % name],
                            cwd=examples, stdin=subprocess.DEVNULL, stdout=open(out, "wb"),
                            stderr=subprocess.STDOUT,
                            env=dict(os.environ, TARVIK_COM1=address)).returncode
    text = open(out, "rb").read().decode("latin-1")
    server.released(board.path)
    check(status == 0, "%s through %s: status %d\n%s" % (name, address, status, text))
    return text


# ---- RFC 2217: boot, load and a script; the rate reaches the device ----------
board = Board(work, "lab")
server = Ser2net(work, board.path)
out = run_script("boot-and-exit", server.rfc2217(), 57600, "lab")
check("USING COM1: AT 57600 BAUD" in out and "Loading Flash-Utilities:" in out
      and "TARVIK SIM FLASH UTILITIES 1.0" in out,
      "rfc2217://: the board boots and its utilities are loaded and run")
check("++++" not in out and "tarvik:" not in out, "without an error or a line message")
out = run_script("download", server.rfc2217(), 57600, "lab")
check("Loading Flash-Utilities" not in out, "the second start finds the utilities loaded")
flash = open(os.path.join(examples, "flash.txt"), "rb").read().decode("latin-1")
check("FLASH: 1 LINES, 17 OF 65536 BYTES USED" in flash,
      "a script's echo-paced send and capture work through the server: " + flash.strip())

for rate in (2400, 19200):
    program = started(start(["BR(%d)" % rate], {"TARVIK_COM1": server.rfc2217()},
                            stdout=subprocess.DEVNULL))
    check(wait_until(lambda: SPEEDS.get(board.baud()) == rate, 10),
          "%d: the rate the program chose is the board's pty's (%s)" % (rate, SPEEDS.get(board.baud())))
    program.send_signal(signal.SIGTERM)
    # The signal may come while the boot is under way (4).
    check(ended(program) and program.returncode in (0, 4), "%d: SIGTERM ends the program with 0 or 4" % rate)
    server.released(board.path)

# ---- The CI wrapper, as the README shows it ----------------------------------------
# A board and a server of their own: a board sees its DTR drop only when it
# reads the hang-up, and a loaded machine may let the server open the pty
# again before that, leaving the board in the boot that SIGTERM cut off.
server.stop()
board.stop()
board = Board(work, "ci")
server = Ser2net(work, board.path, "ci")
result = subprocess.run(["sh", os.path.join(examples, "ci-run.sh"), "ci-check.scr"],
                        cwd=examples, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                        env=dict(os.environ, TARVIK_PROGRAM=TARVIK, BAUD="57600",
                                 TARVIK_COM1=server.rfc2217(), TIMEOUT="60"))
check(result.returncode == 0, "ci-run.sh passes a run through the server: " + result.stdout + result.stderr
      + open(os.path.join(examples, "session.log"), "rb").read().decode("latin-1"))
server.stop()
board.stop()

# ---- In a terminal: the status line, and ser2net stopped and started again -------
# The test keeps the board's pty open as well, so that the board is not reset
# when ser2net lets go of it, as a board that ignores DTR.
board = Board(work, "restart", hold=True)
server = Ser2net(work, board.path, "restart")
wrapper = os.path.join(work, "run.sh")
with open(wrapper, "w") as f:
    f.write("cd %s\n" % examples)
    f.write("env LANG=C.UTF-8 TARVIK_COM1=%s %s 'B(57600)' 2> %s/err < /dev/tty\n"
            % (server.rfc2217(), TARVIK, work))
    f.write("echo $? > %s/rc\nsleep 600\n" % work)
tmux = Tmux("lab")
host_e2e.show_on_failure = lambda: tmux.tmux("capture-pane", "-p", "-t", "t", check_rc=False)
try:
    tmux.start("bash " + wrapper)
    status = lambda: tmux.lines()[25]
    check(tmux.shows("TARVIK SIM FLASH UTILITIES 1.0", 60), "the terminal comes up through ser2net")
    check(wait_until(lambda: status().startswith("COM1 57600 8N1  %s " % server.rfc2217())),
          "the status line names the address and the rate: " + status())
    tmux.type("help")
    tmux.keys("Enter")
    check(tmux.shows("mem <addr> [n]  show target memory"), "typed commands reach the board")

    server.stop()
    check(wait_until(lambda: status().startswith("COM1 connection closed by the server - trying again every second  rfc2217://")),
          "a lost server is said on the status line: " + status())
    time.sleep(2.5)  # a few attempts refused
    check(status().startswith("COM1 connection refused - trying again every second"), "and each refused attempt")
    server.start()
    check(wait_until(lambda: status().startswith("COM1 57600 8N1  %s " % server.rfc2217()), 5),
          "ser2net started again is reconnected: " + status())
    check(wait_until(lambda: SPEEDS.get(board.baud()) == 57600, 5), "with the program's rate")
    tmux.type("dir")
    tmux.keys("Enter")
    check(tmux.shows("FLASH: 0 LINES"), "and the terminal goes on with the same board")
    tmux.keys("F1")
    check(tmux.shows("(Y/N)"), "F1 asks")
    tmux.keys("y")
    check(noted(os.path.join(work, "rc")) is not None, "the program leaves")
    check(noted(os.path.join(work, "rc")).strip() == "0", "with status 0")
finally:
    tmux.stop()
    host_e2e.show_on_failure = None
server.stop()
board.stop()

# ---- Raw TCP: bytes only, at the server's rate ----------------------------------
board = Board(work, "raw")
server = Ser2net(work, board.path, "raw")
out = run_script("boot-and-exit", server.raw(), 9600, "raw")
check("TARVIK SIM FLASH UTILITIES 1.0" in out, "tcp://: the board boots at the rate the server set")
program = started(start(["BR(57600)"], {"TARVIK_COM1": server.raw().replace("tcp:", "socket:")}))
time.sleep(1.5)
check(SPEEDS.get(board.baud()) == 9600, "socket://: the program's rate does not reach a raw port")
program.send_signal(signal.SIGTERM)
# The board never answers at the program's rate: its boot fails (4).
check(ended(program) and program.returncode in (0, 4), "SIGTERM ends it")
server.released(board.path)

# ---- The two kinds of port mixed up: said on stderr ------------------------------
for address, hint in (("tcp://127.0.0.1:%d" % server.telnet_port, "the server speaks Telnet: use rfc2217://"),
                      ("rfc2217://127.0.0.1:%d" % server.raw_port, "no Telnet answer: for a raw TCP port use tcp://")):
    program = started(start([], {"TARVIK_COM1": address}))
    time.sleep(3.0)
    program.send_signal(signal.SIGTERM)
    check(ended(program), address + ": SIGTERM ends it")
    message = program.stderr.read().decode()
    check(("tarvik: COM1 %s: %s\n" % (address, hint)) in message, address + ": " + message.strip())
    server.released(board.path)

# ---- Garbage Telnet commands between the server's own ---------------------------
server.stop()
board.stop()
board = Board(work, "garbage")  # a fresh board: the utilities are loaded again
server = Ser2net(work, board.path, "garbage")
relay = Relay(server.telnet_port, garbage_every=8)
out = run_script("ask-and-capture", relay.address(), 57600, "garbage")
check("++++" not in out and "Loading Flash-Utilities:" in out, "the boot and the load go through garbage")
answer = open(os.path.join(examples, "help.txt"), "rb").read().decode("latin-1")
check("put <text>      the same as write" in answer and "\xff" not in answer,
      "the board's answer arrives whole and without a Telnet byte")
check(relay.injected > 40, "%d garbage commands were sent" % relay.injected)
server.stop()
board.stop()
