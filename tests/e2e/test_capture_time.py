# TARVIK_CAPTURE_TIME: a capture of the built-in board's answer with each
# line stamped with the milliseconds since the start or the wall clock, and
# the same capture without the setting byte for byte the stamped one with
# its stamps taken off. A setting that names no stamp is said.
import os
import re
import subprocess

from host_e2e import *

need_binaries()
work = work_dir()
with open(os.path.join(work, "cap.scr"), "w") as f:
    f.write('5:outp cap.txt\n5:"help"\n5:R\n5:outp\n5:exit\n')


def capture(setting):
    env = {"TARVIK_SIM_STATE": os.path.join(work, "board.state")}
    if setting is not None:
        env["TARVIK_CAPTURE_TIME"] = setting
    program = started(start(["S(cap.scr)"], env, stdout=subprocess.DEVNULL, cwd=work))
    check(ended(program, 60), "the script ends the program")
    err = program.stderr.read().decode("latin-1")
    return open(os.path.join(work, "cap.txt"), "rb").read().decode("latin-1"), err


plain, _ = capture(None)
check("help" in plain and "\r\n" in plain, "the capture holds the board's answer:\n" + plain)
check(not re.match(r"\s*\d+\.\d{3} ", plain), "without the setting no line is stamped")

stamped, err = capture("ms")
lines = stamped.split("\n")
stamps = [re.match(r"( *\d+)\.(\d{3}) ", line) for line in lines]
check(lines and all(stamps), "with ms every line begins with its milliseconds:\n" + stamped)
times = [float(m.group(1) + "." + m.group(2)) for m in stamps]
check(times == sorted(times) and times[0] > 0, "counted from the start, never going back: %s" % times)
check("\n".join(line[m.end():] for line, m in zip(lines, stamps)) == plain,
      "and the rest of each line is the capture without the setting")

stamped, err = capture("clock")
check(all(re.match(r"\d\d:\d\d:\d\d\.\d{3} ", line) for line in stamped.split("\n")),
      "with clock every line begins with the time of day:\n" + stamped)

_, err = capture("seconds")
check("TARVIK_CAPTURE_TIME: 'seconds' is not ms or clock; captured lines are not stamped" in err,
      "a setting that names no stamp is said:\n" + err)
