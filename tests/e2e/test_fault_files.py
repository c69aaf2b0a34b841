"""Files that fail under the program, on the built-in board without a
terminal: capture to a full disk (/dev/full) and to a file whose folder
is removed while it is written; a script that names a missing file, a
folder, an unreadable file and a named pipe to send, and a capture in a
folder that is not there; a script file that is missing or a folder.
The program reports what the system reports, keeps going and leaves
through the script's exit, with status 3 where a file the script names
could not be used."""
import os
import shutil
import signal
import time

from host_e2e import check, ended, need_binaries, start, started, wait_until, work_dir

need_binaries()
work = work_dir()


def run_script(name, script, files={}, seconds=60, script_name=None):
    run_dir = os.path.join(work, name)
    os.mkdir(run_dir)
    for file_name, text in files.items():
        with open(os.path.join(run_dir, file_name), "w") as f:
            f.write(text)
    if script is not None:
        with open(os.path.join(run_dir, "run.scr"), "w") as f:
            f.write(script)
    shown = os.path.join(run_dir, "shown.txt")
    program = started(start(["BR(57600)", "SCRIPT(%s)" % (script_name or "run.scr")],
                    {"TARVIK_COM1": "sim", "TARVIK_SIM_STATE": os.path.join(work, "board.state")},
                    stdout=open(shown, "wb"), cwd=run_dir))
    return program, run_dir, lambda: open(shown, "rb").read()


def finished(name, program, status, seconds=60):
    check(ended(program, seconds), name + ": the script's exit ends the program")
    check(program.returncode == status, "%s: with status %d (%d)" % (name, status, program.returncode))
    errors = program.stderr.read().decode()
    check("runtime error" not in errors and "Sanitizer" not in errors, name + ": no sanitizer report")


# A full disk: every write of the capture fails; nothing is shown of it.
program, run_dir, shown = run_script("full", "10 outp /dev/full\n10 dnld cmd.txt\n10 \"r\"\n"
                                     "30 outp /dev/full\n10 exit\n", {"cmd.txt": "help\n"})
finished("full disk", program, 0)
check(b"this list" in shown(), "full disk: the board's answer is shown all the same")

# The capture file's folder is removed while it is written.
program, run_dir, shown = run_script("vanish", "10 outp sub/cap.txt\n10 dnld cmd.txt\n10 \"r\"\n"
                                     "100 dnld cmd.txt\n10 \"r\"\n30 outp x\n10 outp sub/again.txt\n"
                                     "10 exit\n", {"cmd.txt": "help\n"})
os.mkdir(os.path.join(run_dir, "sub"))
check(wait_until(lambda: os.path.exists(os.path.join(run_dir, "sub", "cap.txt")), 30),
      "vanishing folder: the capture starts")
shutil.rmtree(os.path.join(run_dir, "sub"))
finished("vanishing folder", program, 3)
check(shown().count(b"this list") >= 2, "vanishing folder: the terminal goes on")
check(b"CAN'T CREATE FILE" in shown(), "vanishing folder: a new capture there cannot be created")

# Names that do not open for sending.
os.mkfifo(os.path.join(work, "pipe"))
program, run_dir, shown = run_script(
    "names", "5 dnld missing.txt\n5 dnld folder\n5 dnld locked.txt\n5 dnld ../pipe\n"
    "5 outp nothere/cap.txt\n5 dnld cmd.txt\n10 \"r\"\n20 exit\n",
    {"locked.txt": "secret\r", "cmd.txt": "help\n"})
os.mkdir(os.path.join(run_dir, "folder"))
os.chmod(os.path.join(run_dir, "locked.txt"), 0)
finished("names", program, 3)
not_found = shown().count(b"FILE NOT FOUND")
# Root reads a file without permissions; anyone else cannot.
check(not_found == (3 if os.geteuid() == 0 else 4),
      "names: missing, folder, pipe%s are not found (%d)" % ("" if os.geteuid() == 0 else ", unreadable",
                                                             not_found))
check(b"CAN'T CREATE FILE" in shown(), "names: a capture in a missing folder is not created")
check(b"this list" in shown(), "names: the script goes on after each")

# A script that is missing, or a folder: reported, and without a terminal
# the run, which cannot work, ends at once.
for name, script_name, setup in (("missing script", "none.scr", None), ("folder script", "scripts", "dir")):
    program, run_dir, shown = run_script(name.replace(" ", "-"), None, script_name=script_name)
    if setup == "dir":
        os.mkdir(os.path.join(run_dir, script_name))
    check(ended(program, 30), name + ": ends the run")
    check(b"FILE NOT FOUND" in shown(), name + ": is reported as not found")
    check(program.returncode == 3, "%s: with status 3 (%d)" % (name, program.returncode))
