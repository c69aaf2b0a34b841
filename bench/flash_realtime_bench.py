#!/usr/bin/env python3
"""The FLASH load in real time: tarvik boots the built-in simulated board
(its in-process line is paced at 57600 baud both ways by the host's clock)
with the 64 KiB image of bench/flash_load, in an 80x26 tmux pane. The time
from the loading message to the utilities' greeting on the screen is set
beside the wire time of the same packets and acknowledgements, which
flash_load counts on the virtual clock.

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

BAUD = 57600
LOADING = "Loading Flash-Utilities"
GREETING = "TARVIK SIM FLASH UTILITIES"


def virtual_load():
    """Bytes on the wire and the load's time on the virtual clock."""
    out = subprocess.run([os.path.join(benchlib.BUILD, "bench", "flash_load")], capture_output=True,
                         text=True, check=True).stdout
    wire_bytes = int(re.search(r"bytes on the wire\s+(\d+)", out).group(1))
    load_ms = float(re.search(r"load time\s+([\d.]+) ms", out).group(1))
    return wire_bytes, load_ms


def one_run(work):
    state = os.path.join(work, "board.state")
    if os.path.exists(state):
        os.remove(state)  # a fresh board: the utilities must be loaded
    program = os.path.join(work, "tarvik")
    command = "exec env TARVIK_COM1=sim TARVIK_SIM_STATE=%s %s 'B(57600)'" % (state, program)
    run = benchlib.TmuxRun(command, work)
    slack = os.environ.get("BENCH_TIMERSLACK")
    if slack:  # an experiment: the program's timer slack set from outside
        with open("/proc/%d/timerslack_ns" % run.pane_pid, "w") as f:
            f.write(slack)
    return timed_load(run)


def timed_load(run):
    """Seconds from the loading message to the greeting on the run's
    screen (None when either does not come); the run is closed after."""
    try:
        if not run.wait_screen(LOADING, 30, 0.005):
            return None
        t0 = time.monotonic()
        if not run.wait_screen(GREETING, 120, 0.005):
            return None
        return time.monotonic() - t0
    finally:
        run.close()


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json")
    args = parser.parse_args()
    work = benchlib.workdir("flash-")
    subprocess.run([os.path.join(benchlib.BUILD, "bench", "flash_load"), "--files", work], check=True)
    # BOOT and FLASH are taken from the folder of the name the program was
    # started by.
    os.symlink(benchlib.tarvik_path(), os.path.join(work, "tarvik"))
    wire_bytes, virtual_ms = virtual_load()
    wire_s = wire_bytes * 10.0 / BAUD
    times = [t for t in (one_run(work) for _ in range(args.runs)) if t is not None]
    result = {
        "wire_bytes": wire_bytes,
        "wire_s": wire_s,
        "virtual_load_s": virtual_ms / 1000.0,
        "virtual_over_wire_pct": (virtual_ms / 1000.0 / wire_s - 1) * 100,
        "runs": len(times),
        "realtime_load_s": benchlib.median(times),
        "realtime_over_wire_pct": (benchlib.median(times) / wire_s - 1) * 100 if times else float("nan"),
    }
    print(json.dumps(result), flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"cores": benchlib.cores(), "results": [result]}, f, indent=1)


if __name__ == "__main__":
    main()
