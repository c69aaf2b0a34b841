#!/usr/bin/env python3
"""The FLASH load through a network serial port: tarvik boots the simulated
board of tarvik-board (--line-rate: it takes the bytes written to its pty at
the line rate, the rest wait there) with the 64 KiB image of bench/flash_load at 57600
baud, once over the board's pty directly and once through Debian's ser2net
exporting that pty as RFC 2217 on 127.0.0.1 (chardelay off, as the README
sets it up), in an 80x26 tmux pane each,
runs in turn; and through ser2net with its default chardelay, for
comparison. The time from the loading message to the utilities' greeting
is set beside the wire time of the packets and acknowledgements.

    flash_network_bench.py [--runs 3] [--json out.json]
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402
from flash_realtime_bench import BAUD, timed_load, virtual_load  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.02)
    return False


def start_board(work):
    state = os.path.join(work, "board.state")
    path_file = os.path.join(work, "board.path")
    for old in (state, path_file):
        if os.path.exists(old):
            os.remove(old)  # a fresh board: the utilities must be loaded
    board = subprocess.Popen([os.path.join(os.path.abspath(benchlib.BUILD), "tarvik-board"), "--line-rate",
                              "--state", state, "--path-file", path_file], stdout=subprocess.DEVNULL)
    if not wait_for(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0, 10):
        raise RuntimeError("tarvik-board gave no pty")
    return board, open(path_file).read().strip()


def start_ser2net(work, device, chardelay):
    """ser2net exporting the device as RFC 2217. Its chardelay (on by
    default) holds what the device sends for a few character times in the
    hope of more, which every acknowledgement waits out."""
    port = free_port()
    config = os.path.join(work, "ser2net.yaml")
    with open(config, "w") as f:
        f.write("%%YAML 1.1\n---\nconnection: &board\n"
                "  accepter: telnet(rfc2217),tcp,127.0.0.1,%d\n"
                "  connector: serialdev,%s,9600n81,local\n"
                "  options:\n    chardelay: %s\n"
                % (port, device, "true" if chardelay else "false"))
    # A normal user's PATH has no /usr/sbin, where Debian puts ser2net.
    program = shutil.which("ser2net") or next((p for p in ("/usr/sbin/ser2net", "/sbin/ser2net")
                                               if os.access(p, os.X_OK)), "ser2net")
    server = subprocess.Popen([program, "-n", "-u", "-c", config, "-P", os.path.join(work, "ser2net.pid")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def listening():
        for line in open("/proc/net/tcp").read().split("\n")[1:]:
            fields = line.split()
            if len(fields) > 3 and fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
                return True
        return False

    if not wait_for(listening, 10):
        end(server)
        raise RuntimeError("ser2net does not listen")
    return server, "rfc2217://127.0.0.1:%d" % port


def end(process):
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def one_run(work, line):
    board, device = start_board(work)
    server = None
    try:
        address = device
        if line != "pty":
            server, address = start_ser2net(work, device, line == "ser2net-chardelay")
        command = "exec env TARVIK_COM1=%s %s 'B(%d)'" % (address, os.path.join(work, "tarvik"), BAUD)
        run = timed_load(benchlib.TmuxRun(command, work))
        return run[0] if run is not None else None  # the seconds, without the CPU and wake-ups
    finally:
        if server:
            end(server)
        end(board)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json")
    args = parser.parse_args()
    work = benchlib.workdir("flash-network-")
    subprocess.run([os.path.join(benchlib.BUILD, "bench", "flash_load"), "--files", work], check=True)
    os.symlink(benchlib.tarvik_path(), os.path.join(work, "tarvik"))
    wire_bytes, _ = virtual_load()
    wire_s = wire_bytes * 10.0 / BAUD
    lines = ("pty", "ser2net", "ser2net-chardelay")
    times = {line: [] for line in lines}
    for _ in range(args.runs):  # in turn, so a busy moment of the machine hits all alike
        for line in lines:
            times[line].append(one_run(work, line))
    results = []
    for line in lines:
        done = [t for t in times[line] if t is not None]
        load_s = benchlib.median(done) if done else float("nan")
        results.append({"line": line, "wire_bytes": wire_bytes, "wire_s": wire_s, "runs": len(done),
                        "load_s": load_s, "over_wire_pct": (load_s / wire_s - 1) * 100})
        print(json.dumps(results[-1]), flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"cores": benchlib.cores(), "results": results}, f, indent=1)


if __name__ == "__main__":
    main()
