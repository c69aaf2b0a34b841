"""The program against a board that takes the host's bytes at the line rate
(they wait in the pty meanwhile, as in an adapter's driver), at each of the
nine rates side by side: the boot, the FLASH load, an echo-paced send and
the second start that finds the utilities loaded. Small files at the slow
rates, a BOOT of about 1200 bytes from 9600 up; and a load with the board
answering every packet 50 ms late. At 9600 the wire trace (TARVIK_TRACE)
must show the BOOT stream going out at the line rate."""
import os
import subprocess
import threading
import time

from host_e2e import BIN, BOARD, TARVIK, check, need_binaries, started, wait_until, work_dir

MAKE_FILES = os.path.join(BIN, "board", "make_board_files")
SENT = "paced text"


def board_folder(work, name, monitor_bytes, flash_bytes):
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


def session(folder, rate, script, pty, seconds, trace=None):
    env = dict(os.environ, TARVIK_COM1=pty)
    if trace:
        env["TARVIK_TRACE"] = trace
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


def trace_problems(path, rate):
    """The BOOT stream in the trace: full lines of 16 bytes, each 16
    character times after the one before, from the wake-up's answer to the
    greeting's."""
    lines = open(path).read().splitlines()
    times = []
    for line in lines:
        fields = line.split()
        if fields[2] == "<-" and fields[3] == "AA":
            break
        if fields[2] == "->" and len(fields) >= 3 + 16 + 1 and times is not None:
            times.append(float(fields[0]))
    if len(times) < 60:
        return ["the trace holds %d lines of the BOOT stream" % len(times)]
    burst_ms = 16 * 10 * 1000.0 / rate
    steps = [b - a for a, b in zip(times, times[1:])]
    wrong = [s for s in steps if not 0.7 * burst_ms < s < 1.5 * burst_ms]
    if len(wrong) > len(steps) // 10:
        return ["the trace's BOOT lines are not %.1f ms apart: %s" % (burst_ms, wrong[:10])]
    return []


def one_rate(work, results, name, rate, monitor_bytes, flash_bytes, board_options=(), seconds=120):
    folder = board_folder(work, name, monitor_bytes, flash_bytes)
    path_file = os.path.join(folder, "path")
    board = started(subprocess.Popen([BOARD, "--line-rate", "--state", os.path.join(folder, "state"),
                                      "--path-file", path_file] + list(board_options),
                                     stdout=subprocess.DEVNULL))
    if not wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0):
        results.append((name, False, "the board has no pty"))
        return
    pty = open(path_file).read().strip()
    trace = os.path.join(folder, "trace") if rate == 9600 else None
    first = session(folder, rate, "first.scr", pty, seconds, trace)
    # The board resets when it sees the pty closed, once the last byte on
    # its wire (the program's XOFF, 33 ms at 300 baud) is in.
    time.sleep(0.5)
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
    if trace:
        problems += trace_problems(trace, rate)
    results.append((name, not problems, "; ".join(problems) + "\n--- first:\n" + first + "\n--- second:\n" + second))


def main():
    need_binaries(board=True)
    work = work_dir()
    results = []
    jobs = []
    for rate in (300, 600, 1200):
        jobs.append(("%d baud, small files" % rate, rate, 20, 50))
    for rate in (2400, 4800):
        jobs.append(("%d baud" % rate, rate, 200, 400))
    for rate in (9600, 19200, 38400, 57600):
        jobs.append(("%d baud, a 1200-byte BOOT" % rate, rate, 1160, 6000))
    jobs.append(("57600 baud, every answer 50 ms late", 57600, 1160, 6000, ["--reply-delay", "50"]))
    threads = [threading.Thread(target=one_rate, args=(work, results) + job) for job in jobs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name, ok, detail in sorted(results):
        check(ok, name + ("" if ok else ": " + detail))


if __name__ == "__main__":
    main()
