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


def trace_bursts(path):
    """The trace's lines as (milliseconds, direction, byte count)."""
    bursts = []
    for line in open(path).read().splitlines():
        for direction in (" -> ", " <- "):
            at = line.find(direction)
            if at > 0:
                count = len(line[at + 3:at + 3 + 3 * 16].split())
                bursts.append((float(line.split()[0]), direction.strip(), count))
                break
    return bursts


# How much slower than the line rate the BOOT stream may go. On two cores
# under a parallel build it took 1.03 to 1.07 times the line rate's time
# (with and without the sanitizers); a program that paced it by a timer
# tick or the receive time-out would take many times longer.
SLOWEST = 2.0


def trace_problems(path, rate):
    """The BOOT stream in the trace, from the wake-up's answer to the
    greeting's (which says that all of it arrived): never faster than the line rate (the UART holds
    one byte and sends one), and at about the line rate. How the stream
    falls into lines is left to the scheduler: a loaded machine may pause
    the program for a few character times anywhere."""
    bursts = trace_bursts(path)
    answers = [i for i, (_, direction, _) in enumerate(bursts) if direction == "<-"]
    greeting = next((i for i in answers[1:] if bursts[i][2] == 1), None)
    if not answers or greeting is None:
        return ["the trace has no wake-up answer and greeting"]
    stream = [b for b in bursts[answers[0] + 1:greeting] if b[1] == "->"]
    sent = sum(count for _, _, count in stream)
    if sent < 1000:
        return ["the trace holds %d bytes of the BOOT stream" % sent]
    char_ms = 10 * 1000.0 / rate
    ahead = [(a[0], b[0] - a[0], a[2]) for a, b in zip(stream, stream[1:])
             if b[0] - a[0] < (a[2] - 2) * char_ms * 0.95]
    if ahead:
        return ["the BOOT stream went faster than the line rate (time, ms to the next, bytes): %s"
                % ahead[:10]]
    took = stream[-1][0] - stream[0][0]
    line_ms = (sent - stream[-1][2]) * char_ms
    if took < (sent - stream[-1][2] - 2) * char_ms * 0.99:
        return ["the BOOT stream took %.0f ms, less than the line rate's %.0f ms" % (took, line_ms)]
    if took > SLOWEST * line_ms:
        return ["the BOOT stream took %.0f ms, %.1f times the line rate's %.0f ms"
                % (took, took / line_ms, line_ms)]
    print("the BOOT stream: %d bytes in %.0f ms, %.2f times the line rate's time"
          % (sent, took, took / line_ms))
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
