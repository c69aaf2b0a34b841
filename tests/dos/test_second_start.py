# A second start against the same board finds FLASH in its memory by the
# checksum and starts it without loading it again; FLASH as Intel HEX
# loads too.
import shutil
import time
import os
import dos_e2e as d

d.need_binaries()
box = d.DosBox("second")
board = d.Board(box.folder)
box.put("RUN.SCR", "10:exit\n")
try:
    box.run(d.program("S(RUN.SCR)") + d.dump("FIRST.BIN"), board)
    first_bytes = len(board.received())
    # The board resets when it sees the pty closed, once the last byte on
    # its wire is in.
    time.sleep(0.5)
    box.run(d.program("S(RUN.SCR)") + d.dump("SECOND.BIN"), board)
    second_bytes = len(board.received()) - first_bytes
finally:
    board.stop()
first = "\n".join(d.screen_rows(box.file("FIRST.BIN")))
second = "\n".join(d.screen_rows(box.file("SECOND.BIN")))
d.check("Loading Flash-Utilities" in first, "the first start loads FLASH", first)
d.check("Loading Flash-Utilities" not in second and "TARVIK SIM FLASH UTILITIES" in second,
        "the second start only starts it", second)
d.check("++++" not in first + second, "no error on either start", first + second)
d.check(second_bytes * 3 < first_bytes, "the second start sends a fraction of the first's bytes (%d, %d)"
        % (second_bytes, first_bytes))

hex_box = d.DosBox("hex")
shutil.copy(os.path.join(d.BIN, "FLASH.HEX"), os.path.join(hex_box.drive, "FLASH"))
hex_box.put("RUN.SCR", "10:exit\n")
board = d.Board(hex_box.folder)
try:
    hex_box.run(d.program("B(57600) S(RUN.SCR)") + d.dump(), board)
finally:
    board.stop()
shown = "\n".join(d.screen_rows(hex_box.file("SCREEN.BIN")))
d.check("Loading Flash-Utilities" in shown and "TARVIK SIM FLASH UTILITIES" in shown,
        "FLASH as Intel HEX loads and starts", shown)
d.check("++++" not in shown, "without an error", shown)
