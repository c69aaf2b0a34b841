#!/usr/bin/env bash
# The program against a board that takes the host's bytes at the line rate
# (they wait in the pty meanwhile, as in an adapter's driver), at each of
# the nine rates side by side: the boot, the FLASH load, an echo-paced send
# and the second start that finds the utilities loaded. Small files at the
# slow rates, a BOOT of about 1200 bytes from 9600 up; and a load with the
# board answering every packet 50 ms late.
set -euo pipefail
export PYTHONPATH="$(dirname "$0")${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - <<'PY'
import os, subprocess, threading
from host_e2e import *

need_binaries(board=True)
work = work_dir()
MAKE_FILES = os.path.join(BIN, "board", "make_board_files")
SENT = "paced text"


def board_folder(name, monitor_bytes, flash_bytes):
    folder = os.path.join(work, name)
    os.mkdir(folder)
    subprocess.run([MAKE_FILES, folder, str(monitor_bytes), str(flash_bytes)], check=True)
    os.symlink(TARVIK, os.path.join(folder, "tarvik"))  # BOOT and FLASH from the program's folder
    with open(os.path.join(folder, "line.txt"), "w") as f:
        f.write(SENT)
    with open(os.path.join(folder, "first.scr"), "w") as f:
        f.write('5:"put "\n5:dnld line.txt\n5:R\n10:exit\n')
    with open(os.path.join(folder, "second.scr"), "w") as f:
        f.write('5:"dir"\n10:exit\n')
    return folder


def session(folder, rate, script, pty, seconds):
    env = dict(os.environ, TARVIK_COM1=pty)
    env.pop("TARVIK", None)
    program = started(subprocess.Popen([os.path.join(folder, "tarvik"), "BR(%d)" % rate, "S(%s)" % script],
                                       cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT))
    try:
        out, _ = program.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        program.kill()
        out, _ = program.communicate()
    return out.decode("latin-1")


results = []


def one_rate(name, rate, monitor_bytes, flash_bytes, board_options=(), seconds=120):
    folder = board_folder(name, monitor_bytes, flash_bytes)
    path_file = os.path.join(folder, "path")
    board = started(subprocess.Popen([BOARD, "--line-rate", "--state", os.path.join(folder, "state"),
                                      "--path-file", path_file] + list(board_options),
                                     stdout=subprocess.DEVNULL))
    if not wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0):
        results.append((name, False, "the board has no pty"))
        return
    pty = open(path_file).read().strip()
    first = session(folder, rate, "first.scr", pty, seconds)
    second = session(folder, rate, "second.scr", pty, seconds)
    board.terminate()
    board.wait()
    problems = []
    if "Loading Flash-Utilities:" not in first:
        problems.append("the first start did not load")
    if "TARVIK SIM FLASH UTILITIES" not in first:
        problems.append("the utilities did not start")
    if "WRITTEN: LINE 1, %d BYTES" % len(SENT) not in first:
        problems.append("the echo-paced send did not arrive whole")
    if "++++" in first or "++++" in second:
        problems.append("an error was printed")
    if "Loading Flash-Utilities:" in second:
        problems.append("the second start loaded again")
    if "FLASH: 1 LINES" not in second:
        problems.append("the second start did not reach the utilities")
    results.append((name, not problems, "; ".join(problems) + "\n--- first:\n" + first + "\n--- second:\n" + second))


jobs = []
for rate in (300, 600, 1200):
    jobs.append(("%d baud, small files" % rate, rate, 20, 50))
for rate in (2400, 4800):
    jobs.append(("%d baud" % rate, rate, 200, 400))
for rate in (9600, 19200, 38400, 57600):
    jobs.append(("%d baud, a 1200-byte BOOT" % rate, rate, 1100, 6000))
threads = [threading.Thread(target=one_rate, args=job) for job in jobs]
threads.append(threading.Thread(target=one_rate, args=("57600 baud, every answer 50 ms late", 57600, 1100, 6000,
                                                       ["--reply-delay", "50"])))
for t in threads:
    t.start()
for t in threads:
    t.join()
for name, ok, detail in sorted(results):
    check(ok, name + ("" if ok else ": " + detail))
PY
