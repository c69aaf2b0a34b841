# What an unattended run says and how it ends, with no terminal: a script's
# wait for a text (found in the board's answer, never in its echo of what
# the script typed), a silent board said on stderr, the exit statuses of a
# boot that failed, a wait that timed out and a configuration that cannot
# work, the verify after a load, and the CI recipe.
import os
import shutil
import subprocess
import time

from host_e2e import (BOARD, SRC, TARVIK, check, need_binaries, started, wait_until, work_dir)

need_binaries(board=True)
work = work_dir()
os.environ.pop("TARVIK_VERIFY", None)


def script(name, text):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(text)
    return name


def run(args, com1=None, env_extra=None, seconds=30):
    """The program without a terminal, from the work folder: its status,
    stdout, stderr and how long it took."""
    env = dict(os.environ, TARVIK_SIM_STATE=os.path.join(work, "sim.state"))
    for name in ["TARVIK", "TARVIK_COM1", "TARVIK_COM2", "TARVIK_COM3", "TARVIK_COM4"]:
        env.pop(name, None)
    if com1 is not None:
        env["TARVIK_COM1"] = com1
    env.update(env_extra or {})
    begun = time.time()
    process = started(subprocess.Popen([TARVIK] + list(args), cwd=work, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE))
    out, err = process.communicate(timeout=seconds)
    return process.returncode, out.decode("latin-1"), err.decode("latin-1"), time.time() - begun


class Board:
    """tarvik-board on a pty of its own."""

    def __init__(self, *options):
        self.folder = os.path.join(work, "board-%d" % time.monotonic_ns())
        os.mkdir(self.folder)
        path_file = os.path.join(self.folder, "path")
        self.log = os.path.join(self.folder, "log")
        self.process = started(subprocess.Popen([BOARD, "--path-file", path_file, "--log", self.log]
                                                + list(options), stdout=subprocess.DEVNULL))
        check(wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0),
              "tarvik-board %s has its pty" % " ".join(options))
        self.pty = open(path_file).read().strip()

    def received(self):
        with open(self.log, "rb") as f:
            return f.read()

    def stop(self):
        self.process.terminate()
        self.process.wait()


# ---- The wait for a text, on the built-in board ---------------------------------
good = script("good.scr", '90?"FLASH UTILITIES"\n3: "help"\n3: R\n40?"put <text>"\n3: exit\n')
status, out, err, _ = run(["S(%s)" % good])
check(status == 0, "waits that find the board's greeting and answer end with 0 (%d: %s)" % (status, err))

# The board echoes FLASH OK and answers UNKNOWN COMMAND: the echo does not
# count, the wait times out and the run ends by itself.
echo = script("echo.scr", '1: "FLASH OKr"\n20?"FLASH OK"\n1: exit\n')
status, out, err, took = run(["S(%s)" % echo])
check(status == 5, "a wait that only the echo could satisfy times out with status 5 (%d)" % status)
check("UNKNOWN COMMAND" in out and '++++ ERROR: NO "FLASH OK" FROM TARGET WITHIN 20 TICKS!' in out,
      "the board's refusal and the time-out are in the output:\n" + out)
check(took < 20, "without a terminal the run ends at the time-out (%.1f s)" % took)

# ---- A board that does not boot -------------------------------------------------
board = Board("--id", "-1")
status, out, err, took = run(["S(%s)" % script("quick.scr", '20?"FLASH UTILITIES"\n1: exit\n')], com1=board.pty)
board.stop()
check(status == 4, "a board silent at the wake byte ends the run with status 4 (%d)" % status)
check("tarvik: COM1: no answer to the wake byte: reset the board, check the rate B(n) and the port" in err,
      "stderr says the board is silent and what to check:\n" + err)

# ---- Ended during the boot: status 4, and why on stderr ------------------------
board = Board("--line-rate")
env = dict(os.environ, TARVIK_COM1=board.pty)
process = started(subprocess.Popen([TARVIK, "B(2400)"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE))
check(wait_until(lambda: len(board.received()) > 100), "the boot at 2400 baud is under way")
process.terminate()
out, err = process.communicate(timeout=30)
board.stop()
check(process.returncode == 4, "SIGTERM during the boot ends the run with status 4 (%d)" % process.returncode)
check("tarvik: COM1: the run ended while the boot was under way" in err.decode(),
      "stderr says the boot was cut short:\n" + err.decode())

# ---- Configurations that cannot work: status 3, at once -------------------------
open(os.path.join(work, "regular"), "w").close()
for what, args, com1 in [("a missing script", ["S(none.scr)"], None),
                         ("a missing device without the port option", ["S(%s)" % good], os.path.join(work, "ttyUSB9")),
                         ("a regular file as device", ["S(%s)" % good], os.path.join(work, "regular")),
                         ("port 99999", ["S(%s)" % good], "tcp://127.0.0.1:99999"),
                         ("a missing device, no script", [], os.path.join(work, "ttyUSB9"))]:
    status, out, err, took = run(args, com1=com1)
    check(status == 3 and took < 10, "%s ends the run at once with status 3 (%d, %.1f s)" % (what, status, took))
    check("FLASH UTILITIES" not in out and "UNKNOWN" not in out, "%s: no script ran against the board" % what)

# BOOT missing: a copy of the program in a folder without it.
folder = os.path.join(work, "noboot")
os.mkdir(folder)
shutil.copy(TARVIK, folder)
env = dict(os.environ, TARVIK_SIM_STATE=os.path.join(work, "noboot.state"))
env.pop("TARVIK_COM1", None)
result = subprocess.run([os.path.join(folder, "tarvik"), "S(%s)" % os.path.join(work, good)], cwd=work, env=env,
                        stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
check(result.returncode == 3, "a missing BOOT ends the run with status 3 (%d)" % result.returncode)
check(b"boot stopped: the BOOT file is missing" in result.stderr, "stderr says BOOT is missing")
# In one log (2>&1) the reason follows the screen's lines that show it.
merged = subprocess.run([os.path.join(folder, "tarvik")], cwd=work, env=env, stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30).stdout.decode()
shown, said = merged.find("++++ FILE: " + folder), merged.find("tarvik: COM1: boot stopped")
check(0 <= shown < said, "the missing BOOT is named before the reason in a merged log:\n" + merged)

# ---- The verify after a load, against a board that keeps the line's pace -------
exit_only = script("exit.scr", "3: exit\n")
wires = {}
for verify in ("", "1"):
    board = Board("--line-rate")
    status, out, err, _ = run(["B(57600)", "S(%s)" % exit_only], com1=board.pty, env_extra={"TARVIK_VERIFY": verify})
    time.sleep(0.3)
    board.stop()
    check(status == 0 and "Loading Flash-Utilities" in out and "FLASH UTILITIES" in out,
          "a load with TARVIK_VERIFY=%r boots (%d)" % (verify, status))
    wires[verify] = board.received()
off, on = wires[""], wires["1"]
# Before start_program (8 bytes) and the exit's XOFF the wires are the same;
# start_program's last three bytes are what the exchange before it left.
n = len(off) - 9
check(len(on) == len(off) + 7 and on[:n] == off[:n],
      "the verify adds 7 bytes before start_program, and nothing before them")
check(on[n] == 0x10 and on[n:n + 7] in off[:n], "they ask for the same range as the check before the load")
check(on[n + 7:n + 11] == off[n:n + 4], "then start_program goes to the same address")

# ---- The CI recipe --------------------------------------------------------------
examples = os.path.join(work, "examples")
shutil.copytree(os.path.join(SRC, "examples"), examples)


def ci_run(name, com1=None):
    env = dict(os.environ, TARVIK_PROGRAM=TARVIK, TIMEOUT="60", TARVIK_SIM_STATE=os.path.join(work, "ci.state"))
    env.pop("TARVIK_COM1", None)
    if com1 is not None:
        env["TARVIK_COM1"] = com1
    begun = time.time()
    result = subprocess.run(["sh", "./ci-run.sh", name], cwd=examples, env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout + result.stderr, time.time() - begun


status, said, _ = ci_run("ci-check.scr")
check(status == 0, "ci-run.sh passes the example's boot, wait and check:\n" + said)
with open(os.path.join(examples, "bogus.scr"), "w") as f:
    f.write('5: "FLASH OKr"\n40?"FLASH OK"\n5: exit\n')
status, said, _ = ci_run("bogus.scr")
check(status != 0 and "timed out" in said, "ci-run.sh fails a script whose text only the echo holds:\n" + said)
status, said, took = ci_run("ci-check.scr", com1=os.path.join(work, "ttyUSB7"))
check(status != 0 and took < 10 and "cannot work" in said,
      "ci-run.sh fails at once when the device cannot be opened (%.1f s):\n%s" % (took, said))
print("all passed")
