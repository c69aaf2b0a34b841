"""The first screen on a serial device: the time from starting a program on
a pty serial line (the far end held here, as a cable's is) until its
terminal shows that the line is open: tarvik's "USING COM1", picocom's
"Terminal ready", tio's "Connected". The program's terminal is a pty of
80x26 (of BENCH_ROWS rows where that is set) read here; each program is
started the given number of times, the programs in turn, and the median is
kept."""

import argparse
import fcntl
import json
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import time

from benchlib import PANE_COLUMNS, PANE_ROWS, SerialPty, available, is_tarvik, median, percentile, tarvik_path, workdir

MARKERS = {
    "tarvik": b"USING COM1",
    "tarvik-static": b"USING COM1",
    "picocom": b"Terminal ready",
    "tio": b"Connected",
}


def command(name, device):
    if is_tarvik(name):
        return [tarvik_path(name), "1", "B(57600)"], dict(TARVIK_COM1=device)
    if name == "picocom":
        return ["picocom", "-b", "57600", device], {}
    if name == "tio":
        return ["tio", "-b", "57600", device], {}
    raise ValueError(name)


def one_start(name, line, home):
    """Seconds from the start of the program to its marker on its terminal."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", PANE_ROWS, PANE_COLUMNS, 0, 0))
    argv, extra = command(name, line.path)
    env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", HOME=home, **extra)
    for variable in ("TARVIK", "TARVIK_COM2", "TARVIK_COM3", "TARVIK_COM4"):
        env.pop(variable, None)
    seen = b""
    t0 = time.monotonic()
    process = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env, cwd=home,
                               start_new_session=True)
    elapsed = None
    try:
        end = t0 + 5.0
        while time.monotonic() < end:
            if select.select([master], [], [], 0.05)[0]:
                try:
                    seen += os.read(master, 65536)
                except OSError:
                    break
                if MARKERS[name] in seen:
                    elapsed = time.monotonic() - t0
                    break
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        os.close(slave)
        os.close(master)
        line.read_available()
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--programs", default="tarvik,picocom,tio")
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--json")
    args = parser.parse_args()
    names = [n for n in args.programs.split(",") if available(n)]
    home = workdir("tarvik-bench-first-")
    line = SerialPty()
    times = {n: [] for n in names}
    missed = {n: 0 for n in names}
    try:
        for n in names:
            one_start(n, line, home)  # the files it reads are in the page cache from now on
        for _ in range(args.runs):
            for n in names:
                t = one_start(n, line, home)
                if t is None:
                    missed[n] += 1
                else:
                    times[n].append(t)
    finally:
        line.close()
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    results = {"processes": len([p for p in os.listdir("/proc") if p.isdigit()]), "load": load,
               "rows": PANE_ROWS, "programs": {}}
    for n in names:
        results["programs"][n] = {
            "runs": len(times[n]), "missed": missed[n],
            "median_ms": median(times[n]) * 1000, "p90_ms": percentile(times[n], 90) * 1000,
        }
        print("%-8s runs %3d  missed %d  median %6.2f ms  90th %6.2f ms" %
              (n, len(times[n]), missed[n], results["programs"][n]["median_ms"],
               results["programs"][n]["p90_ms"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
