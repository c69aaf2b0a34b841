#!/usr/bin/env python3
"""The FLASH load in real time: tarvik boots a simulated board with the
64 KiB image of bench/flash_load, in an 80x26 tmux pane: the built-in board
(its in-process line paced at the line rate both ways by the host's clock)
at 57600 and 115200 baud, and tarvik-board --line-rate on a pty (its UART
takes the host's bytes one character time apart while the rest waits in the
pty, as in an adapter's driver) at 115200, 57600 and 9600. The time from the loading
message to the utilities' greeting on the screen is set beside the wire
time of the same packets and acknowledgements, which flash_load counts on
the virtual clock.

    flash_realtime_bench.py [--runs 3] [--json out.json]
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

BAUD = 57600  # flash_load's rate; the wire bytes are the same at any rate
LINES = [("built-in", 57600), ("built-in", 115200), ("line-rate pty", 115200), ("line-rate pty", 57600),
         ("line-rate pty", 9600)]
LOADING = "Loading Flash-Utilities"
GREETING = "TARVIK SIM FLASH UTILITIES"


def virtual_load():
    """Bytes on the wire and the load's time on the virtual clock."""
    out = subprocess.run([os.path.join(benchlib.BUILD, "bench", "flash_load")], capture_output=True,
                         text=True, check=True).stdout
    wire_bytes = int(re.search(r"bytes on the wire\s+(\d+)", out).group(1))
    load_ms = float(re.search(r"load time\s+([\d.]+) ms", out).group(1))
    return wire_bytes, load_ms


def one_run(work, line, baud):
    state = os.path.join(work, "board.state")
    if os.path.exists(state):
        os.remove(state)  # a fresh board: the utilities must be loaded
    program = os.path.join(work, "tarvik")
    board = None
    if line == "built-in":
        device = "sim"
    else:
        path_file = os.path.join(work, "path")
        if os.path.exists(path_file):
            os.remove(path_file)
        board = subprocess.Popen([os.path.join(benchlib.BUILD, "tarvik-board"), "--line-rate", "--state", state,
                                  "--path-file", path_file], stdout=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(path_file) and os.path.getsize(path_file) > 0:
                break
            time.sleep(0.01)
        device = open(path_file).read().strip()
    command = "exec env TARVIK_COM1=%s TARVIK_SIM_STATE=%s %s 'B(%d)'" % (device, state, program, baud)
    try:
        run = benchlib.TmuxRun(command, work)
        slack = os.environ.get("BENCH_TIMERSLACK")
        if slack:  # an experiment: the program's timer slack set from outside
            with open("/proc/%d/timerslack_ns" % run.pane_pid, "w") as f:
                f.write(slack)
        return timed_load(run)
    finally:
        if board:
            board.terminate()
            board.wait()


def timed_load(run):
    """Seconds from the loading message to the greeting on the run's
    screen, with the program's CPU seconds and wake-ups over that time
    (None when either does not come); the run is closed after."""
    try:
        if not run.wait_screen(LOADING, 60, 0.005):
            return None
        t0 = time.monotonic()
        cpu0, woken0 = benchlib.cpu_seconds(run.pane_pid), benchlib.wakeups(run.pane_pid)
        if not run.wait_screen(GREETING, 300, 0.005):
            return None
        seconds = time.monotonic() - t0
        cpu, woken = benchlib.cpu_seconds(run.pane_pid) - cpu0, benchlib.wakeups(run.pane_pid) - woken0
        return seconds, cpu, woken
    finally:
        run.close()


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json")
    parser.add_argument("--only", help="the lines to run, as 'line:baud,...' (e.g. 'line-rate pty:57600')")
    args = parser.parse_args()
    work = benchlib.workdir("flash-")
    subprocess.run([os.path.join(benchlib.BUILD, "bench", "flash_load"), "--files", work], check=True)
    # BOOT and FLASH are taken from the folder of the name the program was
    # started by.
    os.symlink(benchlib.tarvik_path(), os.path.join(work, "tarvik"))
    wire_bytes, virtual_ms = virtual_load()
    virtual_wire_s = wire_bytes * 10.0 / BAUD
    result = {
        "wire_bytes": wire_bytes,
        "wire_s": virtual_wire_s,
        "virtual_load_s": virtual_ms / 1000.0,
        "virtual_over_wire_pct": (virtual_ms / 1000.0 / virtual_wire_s - 1) * 100,
        "lines": [],
    }
    lines = LINES
    if args.only:
        lines = [(w.split(":")[0], int(w.split(":")[1])) for w in args.only.split(",")]
    for line, baud in lines:
        wire_s = wire_bytes * 10.0 / baud
        runs = [r for r in (one_run(work, line, baud) for _ in range(args.runs)) if r is not None]
        load_s = benchlib.median([r[0] for r in runs]) if runs else float("nan")
        result["lines"].append({"line": line, "baud": baud, "runs": len(runs), "wire_s": wire_s,
                                "load_s": load_s, "over_wire_pct": (load_s / wire_s - 1) * 100,
                                "cpu_s": benchlib.median([r[1] for r in runs]) if runs else float("nan"),
                                "wakeups": benchlib.median([r[2] for r in runs]) if runs else float("nan")})
    print(json.dumps(result), flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"cores": benchlib.cores(), "results": [result]}, f, indent=1)


if __name__ == "__main__":
    main()
