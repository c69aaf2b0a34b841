#!/usr/bin/env python3
"""Key to wire: the time from a key written to the program's terminal to the
byte arriving on the serial pty, over many keys typed at a human pace (the
program is idle when each key comes). The program runs on a pty of its
own, 80x26, whose output is drained as it comes.

    key_latency_bench.py [--keys 1000] [--programs tarvik,picocom,tio] [--gap-ms 30,200]
                         [--rounds 2] [--together] [--one-processor] [--json out.json]

The keys come at random gaps between the two figures of --gap-ms (the
same gaps for every program); with --rounds the programs take turns, and
each figure is over the keys of all its rounds, with each round's median
beside it. Where the scheduler puts a program decides much of a round's
figures (a processor that has been idle takes far longer to wake on a
virtual machine), and it stays there for the round: many short rounds in
turn give each program many placements.

--one-processor runs the benchmark and the programs on one processor (the
first of those it may use), so that every key finds its program where the
benchmark has just gone to sleep, and no round depends on where the
scheduler put a program. --together runs all the programs at once, each on
a pty and a serial line of its own, and types each key to every program in
turn (the first to type rotating), the same gap before every key: the
machine's state, which drifts over minutes (the kernel's pty workers share
processors with whatever else runs), is then the same for every program's
key, and the figures can be compared key by key.
"""

import argparse
import fcntl
import json
import os
import random
import select
import signal
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

KEYS = b"abcdefghijklmnopqstuvwxyz0123456789"


class ProgramTerminal:
    """The program under test on a pty of its own: its controlling terminal."""

    def __init__(self, command, workdir):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", benchlib.PANE_ROWS, benchlib.PANE_COLUMNS, 0, 0))
        env = dict(os.environ, TERM="xterm")

        def controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(["sh", "-c", command], cwd=workdir, stdin=slave, stdout=slave,
                                        stderr=slave, env=env, start_new_session=True,
                                        preexec_fn=controlling_terminal)
        os.close(slave)
        os.set_blocking(self.master, False)

    def drain(self):
        try:
            while os.read(self.master, 65536):
                pass
        except (BlockingIOError, OSError):
            pass

    def type(self, byte):
        os.write(self.master, bytes([byte]))

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
        os.close(self.master)


def settle(term, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        select.select([term.master], [], [], 0.05)
        term.drain()


def one_key(term, pty, byte, timeout=1.0):
    """Seconds from the key written to its byte on the line, or None."""
    t0 = time.perf_counter()
    term.type(byte)
    end = t0 + timeout
    while True:
        left = end - time.perf_counter()
        if left <= 0:
            return None
        readable, _, _ = select.select([pty.master, term.master], [], [], left)
        if term.master in readable:
            term.drain()
        if pty.master in readable:
            got = pty.read_available()
            t1 = time.perf_counter()
            if bytes([byte]) in got:
                return t1 - t0


def start(name):
    work = benchlib.workdir("keys-%s-" % name)
    pty = benchlib.SerialPty()
    term = ProgramTerminal(benchlib.program_command(name, pty.path, work), work)
    return term, pty


def run_together(names, count, gaps):
    """One round with every program running: key i goes to each in turn."""
    started = {name: start(name) for name in names}
    results = {name: {"program": name} for name in names}
    try:
        end = time.monotonic() + 2.5  # start-up: tarvik's wake-up of a silent board times out
        while time.monotonic() < end:
            for term, pty in started.values():
                settle(term, 0.05)
                pty.read_available()
        live = []
        for name in names:
            term, pty = started[name]
            if one_key(term, pty, ord("k"), 5.0) is None:
                results[name]["error"] = "no key reached the line"
            else:
                results[name].update({"keys": count, "lost": 0, "times_ms": []})
                live.append(name)
        for i in range(count):
            order = live[i % len(live):] + live[:i % len(live)] if live else []
            for name in order:
                term, pty = started[name]
                for other, (other_term, _) in started.items():
                    if other != name:
                        other_term.drain()
                settle(term, gaps[i])
                t = one_key(term, pty, KEYS[i % len(KEYS)])
                if t is None:
                    results[name]["lost"] += 1
                else:
                    results[name]["times_ms"].append(t * 1000.0)
    finally:
        for term, pty in started.values():
            term.close()
            pty.close()
    return results


def run_one(name, count, gaps):
    term, pty = start(name)
    result = {"program": name}
    try:
        settle(term, 2.5)  # start-up: tarvik's wake-up of a silent board times out
        pty.read_available()
        if one_key(term, pty, ord("k"), 5.0) is None:
            result["error"] = "no key reached the line"
            return result
        times, lost = [], 0
        for i in range(count):
            settle(term, gaps[i])  # a typist's pace: the program idles
            t = one_key(term, pty, KEYS[i % len(KEYS)])
            if t is None:
                lost += 1
            else:
                times.append(t * 1000.0)
        result.update({"keys": count, "lost": lost, "times_ms": times})
    finally:
        term.close()
        pty.close()
    return result


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser()
    parser.add_argument("--keys", type=int, default=1000)
    parser.add_argument("--programs", default="tarvik,picocom,tio")
    parser.add_argument("--gap-ms", default="2,8", help="the least and the most time between two keys")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--together", action="store_true", help="every program at once, each key to each in turn")
    parser.add_argument("--one-processor", action="store_true", help="the benchmark and the programs on one processor")
    parser.add_argument("--json")
    args = parser.parse_args()
    if args.one_processor:
        os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    low, high = (float(x) / 1000.0 for x in args.gap_ms.split(","))
    rng = random.Random(1)
    gaps = [rng.uniform(low, high) for _ in range(args.keys)]
    names = [n for n in args.programs.split(",") if benchlib.available(n)]
    for name in set(args.programs.split(",")) - set(names):
        print("%s: not installed, skipped" % name, file=sys.stderr)
    rounds = {name: [] for name in names}
    for _ in range(args.rounds):
        if args.together:
            together = run_together(names, args.keys, gaps)
            for name in names:
                rounds[name].append(together[name])
            continue
        for name in names:
            rounds[name].append(run_one(name, args.keys, gaps))
    results = []
    for name in names:
        done = [r for r in rounds[name] if "error" not in r]
        times = [t for r in done for t in r["times_ms"]]
        r = {"program": name, "rounds": len(done), "keys": sum(r["keys"] for r in done),
             "lost": sum(r["lost"] for r in done), "median_ms": benchlib.median(times),
             "p99_ms": benchlib.percentile(times, 99), "max_ms": max(times) if times else float("nan"),
             "rows": benchlib.PANE_ROWS, "gap_ms": args.gap_ms, "together": args.together,
             "one_processor": args.one_processor,
             "round_medians_ms": [benchlib.median(r["times_ms"]) for r in done]}
        errors = [r["error"] for r in rounds[name] if "error" in r]
        if errors:
            r["error"] = errors[0]
        results.append(r)
        print(json.dumps(r), flush=True)
    out = {"cores": benchlib.cores(), "results": results}
    if args.json:
        with open(args.json, "w") as f:
            json.dump(out, f, indent=1)


if __name__ == "__main__":
    main()
