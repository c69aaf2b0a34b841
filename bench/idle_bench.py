#!/usr/bin/env python3
"""Idle CPU: CPU time and wake-ups per second of each program sitting in an
80x26 tmux pane on a silent serial line, and, for tarvik, while a script
waits out a long delay and while a file send waits for an echo that never
comes (both wait on timer ticks, 18.2 a second).

    idle_bench.py [--seconds 30] [--programs tarvik,picocom,tio] [--json out.json]
"""

import argparse
import json
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

TICKS_PER_SECOND = 1193182 / 65536


def measure(run, seconds):
    pids = (run.pane_pid, run.server_pid)
    cpu0 = [benchlib.cpu_seconds(p) for p in pids]
    wake0 = benchlib.wakeups(run.pane_pid)
    t0 = time.monotonic()
    time.sleep(seconds)
    t1 = time.monotonic()
    cpu1 = [benchlib.cpu_seconds(p) for p in pids]
    wake1 = benchlib.wakeups(run.pane_pid)
    span = t1 - t0
    return {
        "seconds": span,
        "cpu_program_s": cpu1[0] - cpu0[0],
        "cpu_tmux_s": cpu1[1] - cpu0[1],
        "wakeups_per_s": (wake1 - wake0) / span,
        "wakeups_per_tick": (wake1 - wake0) / span / TICKS_PER_SECOND,
    }


def run_case(name, case, seconds):
    work = benchlib.workdir("idle-%s-" % name)
    pty = benchlib.SerialPty()
    script = None
    settle = 3.0
    if case == "script-delay":
        # A delay far longer than the measurement: the script waits on ticks.
        script = ['1000 "x"']
    elif case == "send-no-echo":
        # The file's first character goes out and its echo never comes: the
        # send waits 30 ticks (1.6 s) before it gives up.
        with open(os.path.join(work, "send.txt"), "w") as f:
            f.write("abc\n")
        script = ["0 dnld send.txt"]
        settle = 0.0
    command = benchlib.program_command(name, pty.path, work, script)
    run = benchlib.TmuxRun(command, work)
    result = {"program": name, "case": case}
    try:
        if case == "send-no-echo":
            # Measured from the moment the first file character is on the line.
            if not pty.wait_for(b"a", 30):
                result["error"] = "the send did not start"
                return result
        else:
            time.sleep(settle)
            pty.read_available()
        result.update(measure(run, seconds))
    finally:
        run.close()
        pty.close()
    return result


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--programs", default="tarvik,picocom,tio")
    parser.add_argument("--json")
    args = parser.parse_args()
    results = []
    for name in args.programs.split(","):
        if not benchlib.available(name):
            print("%s: not installed, skipped" % name, file=sys.stderr)
            continue
        cases = ["idle"]
        if name == "tarvik":
            cases += ["script-delay", "send-no-echo"]
        for case in cases:
            seconds = 1.4 if case == "send-no-echo" else args.seconds
            r = run_case(name, case, seconds)
            results.append(r)
            print(json.dumps(r), flush=True)
    out = {"cores": benchlib.cores(), "results": results}
    if args.json:
        with open(args.json, "w") as f:
            json.dump(out, f, indent=1)


if __name__ == "__main__":
    main()
