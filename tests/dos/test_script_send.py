# A script in DOSBox: the example download.scr erases the board's flash,
# sends greeting.txt paced by the board's echo and captures the board's
# listing with outp. The capture file is the Linux program's, byte for
# byte, for the same script against the same board.
import os
import subprocess
import time
import dos_e2e as d

d.need_binaries()
examples = os.path.join(d.SRC, "examples")
script = open(os.path.join(examples, "download.scr")).read()
greeting = open(os.path.join(examples, "greeting.txt")).read()

box = d.DosBox("script")
box.put("DOWNLOAD.SCR", script)
box.put("GREETING.TXT", greeting)
board = d.Board(box.folder)
try:
    seconds = box.run(d.program("S(DOWNLOAD.SCR)"), board)
finally:
    board.stop()
dos_capture = box.file("FLASH.TXT")
d.check(d.status(box) == 0, "the script's exit leaves with status 0 (%.1f s)" % seconds)
d.check(dos_capture is not None, "outp made the capture file")
d.check(board.received()[-1:] == b"\x13", "XOFF is the last byte on the line")
sent = greeting.rstrip("\n").replace("\n", "")
d.check(sent.encode() in board.received(), "the board received greeting.txt whole, without its line ends")

# The Linux program, the same files, its own line-rate board.
linux = d.work_dir("script-linux")
for name, text in [("DOWNLOAD.SCR", script), ("GREETING.TXT", greeting)]:
    with open(os.path.join(linux, name), "wb") as out:
        out.write(text.replace("\n", "\r\n").encode())
board = d.Board(linux)
try:
    env = {k: v for k, v in os.environ.items() if not k.startswith("TARVIK")}
    env["TARVIK_COM1"] = board.pty
    program = subprocess.Popen([os.path.join(d.BIN, "tarvik"), "S(DOWNLOAD.SCR)"], cwd=linux, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    d._started.append(program)
    program.wait(timeout=d.DOSBOX_SECONDS)
finally:
    board.stop()
names = {n.upper(): n for n in os.listdir(linux)}
linux_capture = open(os.path.join(linux, names["FLASH.TXT"]), "rb").read() if "FLASH.TXT" in names else None
d.check(linux_capture is not None, "the Linux program made its capture file")
d.check(dos_capture == linux_capture, "the two captures are the same, byte for byte",
        lambda: "DOS:   %r\nLinux: %r" % (dos_capture, linux_capture))
d.check(b"\r\n" in dos_capture and b"\n" not in dos_capture.replace(b"\r\n", b""),
        "every line of the capture ends in CR LF", repr(dos_capture))
