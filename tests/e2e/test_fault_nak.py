"""A monitor that refuses the first write_block of the FLASH load with a NAK
whose length byte is 0, 1, 5 or 255, for a missing RAM and for a bad
checksum: the load stops with the configuration error, nothing is stored
past the reply buffer (this runs under the sanitizers in CI), and the
program goes on to the terminal and ends on SIGTERM with status 4, the
boot's."""
import os
import signal
import subprocess
import time

import host_e2e
from host_e2e import BOARD, check, ended, need_binaries, start, started, wait_until, work_dir

need_binaries(board=True)
work = work_dir()


for length in (0, 1, 5, 255):
    for code in (3, 1):
        name = "length %d, code %d" % (length, code)
        tag = "%d-%d" % (length, code)
        path_file = os.path.join(work, tag + ".path")
        board = started(subprocess.Popen([BOARD, "--state", os.path.join(work, tag + ".state"), "--nak-at", "1",
                                  "--nak-code", str(code), "--nak-length", str(length),
                                  "--path-file", path_file], stdout=subprocess.DEVNULL))
        try:
            check(wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0),
                  name + ": the board has its pty")
            shown = os.path.join(work, tag + ".txt")
            program = started(start(["BR(57600)"], {"TARVIK_COM1": open(path_file).read().strip()},
                            stdout=open(shown, "wb")))
            text = lambda: open(shown, "rb").read()
            host_e2e.show_on_failure = lambda: text().decode(errors="replace")
            check(wait_until(lambda: b"CONFIGURATION ERROR" in text(), 30),
                  name + ": the refused block ends the load with the configuration error")
            time.sleep(1.0)
            check(program.poll() is None, name + ": the program goes on into the terminal")
            check(b"FLASH UTILITIES" not in text(), name + ": and the image is not started")
            program.send_signal(signal.SIGTERM)
            check(ended(program), name + ": SIGTERM ends it")
            check(program.returncode == 4, "%s: with status 4 (%d)" % (name, program.returncode))
            errors = program.stderr.read().decode()
            check("runtime error" not in errors and "Sanitizer" not in errors,
                  name + ": no sanitizer report")
        finally:
            board.terminate()
            board.wait()
