# F1 and y typed in DOSBox leave the program: the exit dialog shows, the
# exit status is 0 and XOFF is the last byte the board gets. Then the
# screen as the program leaves it.
import dos_e2e as d

d.need_binaries()
box = d.DosBox("leave")
board = d.Board(box.folder)
try:
    steps = d.typer(box, "/UTILITIES_1.0", "T5", "F1", "/EXIT_TARVIK_(Y/N)_?_N", "S", "=y")
    box.run(steps + d.program() + d.dump(), board)
finally:
    board.stop()
rows = d.screen_rows(box.file("SCREEN.BIN"))
shown = "\n".join(rows)
d.check(rows[1] == "EXIT TARVIK (Y/N) ? N", "the exit dialog asks in the second row", shown)
d.check("TARVIK SIM FLASH UTILITIES" in shown, "the utilities greeted below it", shown)
d.check(d.status(box) == 0, "y leaves with status 0")
d.check(board.received()[-1:] == b"\x13", "XOFF is the last byte on the line")
