# What goes wrong in DOSBox is said as on any host: a wrong option gives
# the usage and status 2; COM2, which this PC does not have, status 3; a
# missing BOOT is named with its path and the program goes on into the
# terminal, but the run, which cannot work, ends with status 3.
import os
import dos_e2e as d

d.need_binaries()
box = d.DosBox("errors")
board = d.Board(box.folder)
os.remove(os.path.join(box.drive, "BOOT"))
try:
    box.put("RUN.SCR", "10:exit\n")
    lines = d.program("X(1)", "USAGE.TXT") + ["TYPER.COM D USAGE.BIN"]
    lines += d.program("2", "COM2.TXT") + ["TYPER.COM D COM2.BIN"]
    lines += d.program("S(RUN.SCR)") + d.dump()
    box.run(lines, board)
finally:
    board.stop()
usage = "\n".join(d.screen_rows(box.file("USAGE.BIN")))
d.check(d.status(box, "USAGE.TXT") == 2, "a wrong option ends with status 2", usage)
d.check("USAGE" in usage.upper(), "and shows the usage", usage)
com2 = "\n".join(d.screen_rows(box.file("COM2.BIN")))
d.check(d.status(box, "COM2.TXT") == 3, "a COM line the BIOS does not list ends with status 3", com2)
d.check("++++ ERROR: ILLEGAL OR UNINSTALLED COM LINE" in com2, "and says so", com2)
shown = "\n".join(d.screen_rows(box.file("SCREEN.BIN")))
d.check("++++ FILE: C:\\BOOT" in shown, "the missing BOOT is named with its path", shown)
d.check(d.status(box) == 3, "the terminal still ran the script and left with status 3", shown)
