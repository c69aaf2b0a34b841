# TARVIK.EXE boots the line-rate board and loads FLASH at 9600 and 57600
# baud, inside DOSBox, and leaves through a script.
import dos_e2e as d

d.need_binaries()
for rate in (9600, 57600):
    box = d.DosBox("boot-%d" % rate)
    board = d.Board(box.folder)
    try:
        box.put("RUN.SCR", "10:exit\n")
        seconds = box.run(d.program("B(%d) S(RUN.SCR)" % rate) + d.dump(), board)
    finally:
        board.stop()
    rows = d.screen_rows(box.file("SCREEN.BIN"))
    shown = "\n".join(rows)
    d.check("USING COM1: AT %d BAUD" % rate in shown, "%d: the line report" % rate, shown)
    d.check("Loading Flash-Utilities" in shown, "%d: FLASH is loaded" % rate, shown)
    d.check("ERROR" not in shown, "%d: no error on the way" % rate, shown)
    d.check(d.status(box) == 0, "%d: the script's exit ends with status 0" % rate)
    received = board.received()
    d.check(received[-1:] == b"\x13", "%d: XOFF is the last byte on the line" % rate)
    print("%d baud: %.1f s in DOSBox, %d bytes to the board" % (rate, seconds, len(received)))
