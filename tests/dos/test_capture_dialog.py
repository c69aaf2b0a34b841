# F3 opens the capture dialog in DOSBox: a name on a drive that is not
# there is refused and the terminal goes on; the name typed then becomes
# the capture file, which keeps what the board shows until F3 and y end
# it; a second F3 on an existing name asks before it overwrites.
import dos_e2e as d

d.need_binaries()
box = d.DosBox("capture")
board = d.Board(box.folder)
try:
    steps = d.typer(box, "/UTILITIES_1.0", "T5",
                    "F3", "/Output_File:", "=Q:CAP.TXT", "CR", "/CAN'T_CREATE_FILE", "S", "T5",
                    "F3", "/Output_File:", "=CAP.TXT", "CR", "T5",
                    "=help", "CR", "/show_target_memory", "T10",
                    "F3", "/Quit_output_to_file", "=y", "T5",
                    "F3", "/Output_File:", "=CAP.TXT", "CR", "/Overwrite_existing_file", "=n", "T5",
                    "F1", "/EXIT_TARVIK", "=y")
    box.run(steps + d.program() + d.dump(), board)
finally:
    board.stop()
refused = "\n".join(d.screen_rows(box.file("SCREEN.BIN")))
d.check("++++ TARVIK_CONSOLE ERROR : CAN'T CREATE FILE" in refused,
        "a capture file on a drive that is not there is refused", refused)
capture = box.file("CAP.TXT")
d.check(capture is not None, "the capture file is made under the name typed")
text = capture.decode("latin-1")
d.check(text.startswith("help\r"), "it begins with the echo of the command", text)
d.check("mem <addr> [n]  show target memory\r\r\n" in text,
        "it holds the answer, each LF written as CR LF after the board's CR", text)
d.check(text.rstrip().endswith(">"), "it ends with the prompt, before the dialog that ended it", text)
d.check("Quit output" not in text and "Overwrite" not in text, "no dialog text is captured", text)
d.check(d.status(box) == 0, "the program left with status 0")
