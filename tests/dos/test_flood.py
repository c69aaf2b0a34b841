# A flood from the board at 57600 baud, the line's highest rate, is drawn
# and captured whole by TARVIK.EXE in DOSBox: every byte goes through the
# receive interrupt into the ring, under XON/XOFF.
import dos_e2e as d

LINE = " THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789"
FLOOD = 30000

d.need_binaries()
box = d.DosBox("flood")
board = d.Board(box.folder)
lines = FLOOD // (6 + len(LINE) + 2)
try:
    steps = d.typer(box, "/UTILITIES_1.0", "T5",
                    "F3", "/Output_File:", "=FLOOD.TXT", "CR", "T5",
                    "=flood_%d" % FLOOD, "CR", "/%06d_THE" % lines, "T20",
                    "F3", "/Quit_output_to_file", "=y", "T5", "F1", "/EXIT_TARVIK", "=y")
    seconds = box.run(steps + d.program("B(57600)"), board)
finally:
    board.stop()
capture = box.file("FLOOD.TXT")
d.check(capture is not None, "the flood was captured (%.1f s)" % seconds)
text = capture.decode("latin-1")
got = [line for line in text.split("\r\n") if LINE in line]
expected = ["%06d%s\r" % (n, LINE) for n in range(1, lines + 1)]
missing = [line for line in expected if line not in got]
d.check(not missing and len(got) >= lines, "all %d lines arrived whole" % lines,
        lambda: "%d of %d lines, first missing: %r" % (len(got), lines, missing[:3]))
d.check(d.status(box) == 0, "the program left with status 0")
