#!/usr/bin/env python3
"""Flood to the host terminal: a pty floods each program, running in an
80x25 tmux pane, with text lines; the time runs from the first byte written
until a marker written after the data is visible in tmux capture-pane. CPU
of the program and of its tmux server, the program's resident memory over
the run, and whether every byte reached the capture file.

    flood_bench.py [--mib 20] [--programs tarvik,picocom,tio,minicom] [--json out.json]
"""

import argparse
import json
import os
import select
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

XON, XOFF = 0x11, 0x13
LINE_WIDTH = 80


def flood_data(mib):
    """Numbered lines of printable text, CR LF ended, 80 bytes each."""
    count = mib * 1024 * 1024 // LINE_WIDTH
    pattern = bytes(range(0x21, 0x7F)) * 2
    lines = []
    for i in range(count):
        body = b"%08d " % i
        start = i % 94
        body += pattern[start:start + LINE_WIDTH - 2 - len(body)]
        lines.append(body + b"\r\n")
    return b"".join(lines)


def flood(pty, data, marker, honour_xoff, sample):
    """Writes data then marker to the line as fast as the program takes it,
    stopping while the program has sent XOFF. sample() is called now and
    then. Returns the number of XOFFs seen."""
    view = memoryview(data + marker)
    sent = 0
    held = False
    xoffs = 0
    last_sample = time.monotonic()
    while sent < len(view):
        want_write = [] if held else [pty.master]
        readable, writable, _ = select.select([pty.master], want_write, [], 0.1)
        if readable:
            for byte in pty.read_available():
                if byte == XOFF:
                    xoffs += 1
                    held = honour_xoff
                elif byte == XON:
                    held = False
        if writable and not held:
            try:
                sent += os.write(pty.master, view[sent:sent + 16384])
            except BlockingIOError:
                pass
        now = time.monotonic()
        if now - last_sample >= 0.1:
            sample()
            last_sample = now
    return xoffs


def expected_capture(name, data):
    # The program writes its capture as a DOS text file: each LF as CR LF.
    return data.replace(b"\n", b"\r\n") if benchlib.is_tarvik(name) else data


def check_capture(name, data, capture):
    """(exact, missing_lines): exact when the data stands whole and in order
    in the capture (in the program's own file convention); otherwise how
    many data lines are not found in it."""
    if expected_capture(name, data) in capture:
        return True, 0
    if data.replace(b"\r", b"") in capture.replace(b"\r", b""):
        return False, 0
    present = set(capture.replace(b"\r", b"").split(b"\n"))
    missing = sum(1 for line in data.replace(b"\r", b"").split(b"\n") if line and line not in present)
    return False, missing


def run_one(name, data, honour_xoff, timeout):
    work = benchlib.workdir("flood-%s-" % name)
    pty = benchlib.SerialPty()
    script = ["0 outp capture.txt", '0 "%s"' % benchlib.TRIGGER.decode()]
    command = benchlib.program_command(name, pty.path, work, script)
    run = benchlib.TmuxRun(command, work)
    result = {"program": name}
    try:
        if not benchlib.is_tarvik(name):
            time.sleep(1.5)  # until the program has the line open
            run.keys(benchlib.TRIGGER.decode())
        if not pty.wait_for(benchlib.TRIGGER, 30):
            result["error"] = "no start from the program"
            return result
        time.sleep(0.2)
        pty.read_available()
        marker_text = "FLOOD-END-%d" % os.getpid()
        marker = b"\r\n" + marker_text.encode() + b"\r\n"
        samples = []

        def sample():
            samples.append(benchlib.memory_kib(run.pane_pid)[0])

        cpu0 = benchlib.cpu_seconds(run.pane_pid), benchlib.cpu_seconds(run.server_pid)
        wakeups0 = benchlib.wakeups(run.pane_pid)
        t0 = time.monotonic()
        xoffs = flood(pty, data, marker, honour_xoff, sample)
        seen = False
        while time.monotonic() - t0 < timeout:
            if marker_text in run.capture():
                seen = True
                break
            time.sleep(0.01)
        t1 = time.monotonic()
        cpu1 = benchlib.cpu_seconds(run.pane_pid), benchlib.cpu_seconds(run.server_pid)
        wakeups1 = benchlib.wakeups(run.pane_pid)
        rss, hwm = benchlib.memory_kib(run.pane_pid)
        samples.append(rss)
        seconds = t1 - t0
        mib = len(data) / (1024 * 1024)
        result.update({
            "seconds": seconds,
            "marker_seen": seen,
            "mib_per_s": mib / seconds,
            "cpu_program_s": cpu1[0] - cpu0[0],
            "cpu_tmux_s": cpu1[1] - cpu0[1],
            "cpu_s_per_mib": ((cpu1[0] - cpu0[0]) + (cpu1[1] - cpu0[1])) / mib,
            "xoffs": xoffs,
            "wakeups": wakeups1 - wakeups0,
            "peak_rss_kib": hwm,
            "rss_first_kib": samples[len(samples) // 10] if samples else 0,
            "rss_last_kib": samples[-1] if samples else 0,
            "rss_max_during_kib": max(samples) if samples else 0,
        })
    finally:
        run.close()
        pty.close()
    time.sleep(0.3)
    path = os.path.join(work, "capture.txt")
    capture = b""
    if os.path.exists(path):
        with open(path, "rb") as f:
            capture = f.read()
    exact, missing = check_capture(name, data, capture)
    result["capture_exact"] = exact
    result["capture_missing_lines"] = missing
    result["capture_bytes"] = len(capture)
    return result


def summary(runs):
    """The median of each figure over a program's runs; the capture counts
    as complete only when it was in every run."""
    good = [r for r in runs if "error" not in r]
    if not good:
        return runs[0]
    out = {"program": good[0]["program"], "runs": len(good)}
    for key, value in good[0].items():
        if isinstance(value, bool):
            out[key] = all(r[key] for r in good)
        elif isinstance(value, (int, float)):
            out[key] = benchlib.median([r[key] for r in good])
    out["capture_missing_lines"] = max(r["capture_missing_lines"] for r in good)
    return out


def main():
    # Ended from outside: the finally blocks still close the panes.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser()
    parser.add_argument("--mib", type=int, default=20)
    parser.add_argument("--programs", default="tarvik,picocom,tio,minicom")
    parser.add_argument("--no-xoff", action="store_true", help="the source ignores XOFF")
    parser.add_argument("--timeout", type=float, default=120, help="seconds to wait for the marker")
    parser.add_argument("--repeat", type=int, default=1,
                        help="rounds of every program, taken in turn; each figure is the median")
    parser.add_argument("--json")
    args = parser.parse_args()
    data = flood_data(args.mib)
    names = [n for n in args.programs.split(",") if benchlib.available(n)]
    for n in args.programs.split(","):
        if n not in names:
            print("%s: not installed, skipped" % n, file=sys.stderr)
    runs = {n: [] for n in names}
    for _ in range(args.repeat):
        for name in names:
            r = run_one(name, data, not args.no_xoff, args.timeout)
            runs[name].append(r)
            print(json.dumps(r), flush=True)
    results = [summary(runs[n]) for n in names if runs[n]]
    out = {"cores": benchlib.cores(), "mib": args.mib, "repeat": args.repeat, "results": results,
           "runs": [r for n in names for r in runs[n]]}
    if args.json:
        with open(args.json, "w") as f:
            json.dump(out, f, indent=1)


if __name__ == "__main__":
    main()
