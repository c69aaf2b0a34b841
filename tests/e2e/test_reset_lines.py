# The reset before the boot. Through an RFC 2217 server that passes DTR and
# RTS on to the board (tarvik-board --modem-lines, which a closed pty does
# not reset): a board that a previous start left in its utilities is not
# booted again without a reset, and TARVIK_RESET boots it fresh, its
# SET-CONTROL pulse at its times before the wake-up byte. On a pty, which
# carries no modem lines, the setting is said instead of skipped; the
# external reset command runs with the port in its environment and its
# failure is said. Through ser2net the reset's requests reach the server
# and the boot goes on.
import os
import subprocess

from host_e2e import *
from lab_e2e import Ser2net
from rfc2217_bridge import Rfc2217Bridge

need_binaries(board=True)
work = work_dir()
MAKE_FILES = os.path.join(BIN, "board", "make_board_files")
GREETING = "TARVIK SIM FLASH UTILITIES"

folder = os.path.join(work, "board")
os.mkdir(folder)
subprocess.run([MAKE_FILES, folder, "200", "400"], check=True)
os.symlink(TARVIK, os.path.join(folder, "tarvik"))
with open(os.path.join(folder, "dir.scr"), "w") as f:
    f.write('5:"dir"\n10:exit\n')


def session(address, env_extra=None, seconds=60):
    env = dict({"TARVIK_COM1": address}, **(env_extra or {}))
    program = started(start(["B(57600)", "S(dir.scr)"], env, stdout=subprocess.PIPE, cwd=folder))
    try:
        out, err = program.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        program.kill()
        out, err = program.communicate()
    return program.returncode, out.decode("latin-1"), err.decode("latin-1")


def board(name, *args):
    path_file = os.path.join(work, name + ".path")
    process = started(subprocess.Popen([BOARD, "--state", os.path.join(work, name + ".state"),
                                        "--path-file", path_file] + list(args), stdout=subprocess.DEVNULL))
    check(wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0),
          name + ": the board has its pty")
    return process, open(path_file).read().strip()


# ---- Through RFC 2217, to a board whose DTR resets it ------------------------------
fifo = os.path.join(work, "modem")
wired, wired_pty = board("wired", "--modem-lines", fifo)
bridge = Rfc2217Bridge(wired_pty, fifo)
try:
    status, out, err = session(bridge.address())
    check(status == 0 and "Loading Flash-Utilities:" in out and GREETING in out,
          "the first start loads and starts the utilities:\n" + out + err)
    status, out, err = session(bridge.address())
    check(GREETING not in out,
          "without a reset the next start finds the board in its utilities, not booting:\n" + out)

    # Longer, all told, than the time-out of the answer to the wake-up byte.
    status, out, err = session(bridge.address(), {"TARVIK_RESET": "-dtr,300,dtr,400"})
    check(status == 0 and GREETING in out and "Loading" not in out and "++++" not in out,
          "TARVIK_RESET boots it fresh, its memory kept:\n" + out + err)
    events = bridge.connection_events(2)
    controls = [(t, v) for t, kind, v in events if kind == "control"]
    wake = [t for t, kind, v in events if kind == "data" and v == 0x00]
    dropped = [t for t, v in controls if v == 9]
    check(len(dropped) == 1 and wake, "the server saw DTR set off once, then the wake-up byte: %s" % events)
    raised = [t for t, v in controls if v == 8 and t > dropped[0]]
    check(raised, "and DTR set on again after it: %s" % controls)
    # The program holds each level for its time from when it set it; the
    # server notes each request when its thread gets to it, which a loaded
    # machine may put off, so only half of each hold is asked for.
    check(raised[0] - dropped[0] >= 0.15, "DTR stayed off for 300 ms (%.3f s)" % (raised[0] - dropped[0]))
    check(wake[0] - raised[0] >= 0.2, "the wake-up byte came 400 ms after (%.3f s)" % (wake[0] - raised[0]))
finally:
    bridge.stop()
    wired.terminate()
    wired.wait()

# ---- A pty carries no modem lines; the external command ---------------------------
plain, plain_pty = board("plain")
marker = os.path.join(work, "reset-ran")
status, out, err = session(plain_pty, {
    "TARVIK_RESET": "-dtr,50,dtr",
    "TARVIK_RESET_CMD": "echo \"$TARVIK_RESET_PORT $TARVIK_RESET_DEVICE\" > '%s'; echo relay stuck >&2; exit 4"
                        % marker})
check(GREETING in out, "on a pty the board still boots:\n" + out + err)
check("COM1 TARVIK_RESET not played: the device has no modem lines (a pty has none); reset the board by hand"
      in err, "and the sequence not played is said:\n" + err)
check("COM1 reset command: exit status 4: relay stuck" in err, "the command's failure is said:\n" + err)
check(os.path.exists(marker) and open(marker).read() == "COM1 %s\n" % plain_pty,
      "the command ran with the port and the device in its environment")
plain.terminate()
plain.wait()

# ---- Through ser2net ---------------------------------------------------------------
lab, lab_pty = board("lab")
server = Ser2net(work, lab_pty)
try:
    status, out, err = session(server.rfc2217(), {"TARVIK_RESET": "-dtr,200,dtr,300"})
    check(status == 0 and GREETING in out and "++++" not in out,
          "through ser2net a start with TARVIK_RESET boots:\n" + out + err)
finally:
    server.stop()
    lab.terminate()
    lab.wait()
