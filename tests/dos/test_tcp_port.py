# DOSBox's COM1 on a TCP port: Debian's ser2net exports the line-rate
# board's pty as a raw port on 127.0.0.1, and DOSBox's null modem reaches
# it (transparent, so that it adds no bytes of its own). TARVIK.EXE boots
# and loads the board through it at 57600 baud, ser2net's speed.
import os
import shutil
import socket
import subprocess
import time
import dos_e2e as d

d.need_binaries()
ser2net = shutil.which("ser2net") or next((p for p in ("/usr/sbin/ser2net", "/sbin/ser2net") if os.path.exists(p)),
                                          None)
if ser2net is None:
    d.fail("ser2net is not installed (scripts/dos.sh installs it)")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Seen without connecting: a connection would make ser2net open the pty."""
    for line in open("/proc/net/tcp").read().split("\n")[1:]:
        fields = line.split()
        if len(fields) > 3 and fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
            return True
    return False


box = d.DosBox("tcp")
board = d.Board(box.folder)
port = free_port()
config = os.path.join(box.folder, "ser2net.yaml")
with open(config, "w") as out:
    out.write("%%YAML 1.1\n---\nconnection: &board\n  accepter: tcp,127.0.0.1,%d\n"
              "  connector: serialdev,%s,57600n81,local\n" % (port, board.pty))
server = subprocess.Popen([ser2net, "-n", "-u", "-c", config, "-P", os.path.join(box.folder, "ser2net.pid")],
                          stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT, start_new_session=True)
d._started.append(server)
try:
    end = time.time() + 10
    while time.time() < end and not listening(port):
        time.sleep(0.05)
    d.check(listening(port), "ser2net listens on 127.0.0.1:%d" % port)
    box.put("RUN.SCR", "10:exit\n")
    box.run(d.program("B(57600) S(RUN.SCR)") + d.dump(), board,
            serial="nullmodem server:127.0.0.1 port:%d transparent:1" % port)
finally:
    server.terminate()
    try:
        server.wait(timeout=5)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
    board.stop()
shown = "\n".join(d.screen_rows(box.file("SCREEN.BIN")))
d.check("Loading Flash-Utilities" in shown and "TARVIK SIM FLASH UTILITIES" in shown,
        "the board boots and loads through the TCP port", shown)
d.check("++++" not in shown, "without an error", shown)
d.check(d.status(box) == 0, "the script leaves with status 0")
