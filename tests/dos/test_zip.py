# The DOS zip unpacked on drive C: runs: TARVIK.EXE started by its full
# path from another directory finds BOOT and FLASH in its own folder,
# boots and loads the board and runs an example script from the current
# directory. Its names are 8.3 and its text files end their lines in CR LF.
import os
import zipfile
import dos_e2e as d

d.need_binaries()
archive = os.environ.get("TARVIK_DOS_ZIP", os.path.join(d.DOS_BIN, "tarvik-1.44-dos.zip"))
if not os.path.exists(archive):
    d.fail(archive + " is not packed (scripts/dos.sh packs it)")
box = d.DosBox("zip")
for name in ["TARVIK.EXE", "BOOT", "FLASH"]:
    os.remove(os.path.join(box.drive, name))
with zipfile.ZipFile(archive) as z:
    names = z.namelist()
    z.extractall(box.drive)
    texts = {n: z.read(n) for n in names if n.endswith((".TXT", ".SCR"))}


def is_8_3(path):
    for part in path.rstrip("/").split("/"):
        stem, _, extension = part.partition(".")
        if not (1 <= len(stem) <= 8 and len(extension) <= 3 and part == part.upper()):
            return False
    return True


d.check(all(is_8_3(n) for n in names), "every name in the zip is 8.3 and upper case", names)
for wanted in ["TARVIK/TARVIK.EXE", "TARVIK/BOOT", "TARVIK/FLASH", "TARVIK/FLASH.HEX", "TARVIK/README.TXT",
               "TARVIK/TARVIK.TXT", "TARVIK/EXAMPLES/BOOTEXIT.SCR"]:
    d.check(wanted in names, "the zip holds " + wanted)
d.check(all(b"\n" not in t.replace(b"\r\n", b"") for t in texts.values()), "its text files end lines in CR LF")

board = d.Board(box.folder)
try:
    lines = ["CD \\TARVIK\\EXAMPLES"] + d.program("S(BOOTEXIT.SCR)")
    lines[1] = "C:\\TARVIK\\" + lines[1]
    lines += ["CD \\"] + d.dump()
    box.run(lines, board)
finally:
    board.stop()
shown = "\n".join(d.screen_rows(box.file("SCREEN.BIN")))
d.check("Loading Flash-Utilities" in shown and "TARVIK SIM FLASH UTILITIES" in shown,
        "the unpacked program boots and loads the board", shown)
d.check(d.status(box, "TARVIK/EXAMPLES/STATUS.TXT") == 0, "its example script leaves with status 0")
