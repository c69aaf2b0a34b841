"""Network ports that fail: refused, an unknown host, no answer within the
connect time-out, a connection the server closes; each is said on stderr
and tried again about once a second without spinning, and a server that
comes back is taken up. Addresses by name and by IPv6. A boot through 100
ms of added delay each way (ser2net behind a delaying relay)."""
import os
import shutil
import signal
import socket
import subprocess
import threading
import time

from host_e2e import SRC, TARVIK, check, cpu_ticks, ended, need_binaries, start, started, work_dir
from lab_e2e import Board, Relay, Ser2net, free_port

need_binaries(board=True)
work = work_dir()


def messages_of(address, seconds, env_extra=None, statuses=(3,)):
    """Runs the program on address with no terminal for a while; its stderr.
    A port that never connected cannot work (3); one that did but has no
    board behind it fails the boot (4, or 0 while the boot still waits)."""
    env = {"TARVIK_COM1": address}
    env.update(env_extra or {})
    program = started(start(["BR(9600)"], env))
    time.sleep(seconds)
    before = cpu_ticks(program.pid)
    time.sleep(1.0)
    used = cpu_ticks(program.pid) - before
    program.send_signal(signal.SIGTERM)
    check(ended(program) and program.returncode in statuses,
          "%s: SIGTERM ends it with %s (%s)" % (address, statuses, program.returncode))
    check(used < 0.25 * os.sysconf("SC_CLK_TCK"), address + ": no spinning while it waits (%d ticks)" % used)
    return program.stderr.read().decode()


class Server:
    """A listener that counts connections and may close each one after it
    has received some bytes (or at once)."""

    def __init__(self, family=socket.AF_INET, host="127.0.0.1", close_after=None):
        self.listener = socket.socket(family)
        self.listener.bind((host, 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.times = []
        self.first_bytes = b""
        self.close_after = close_after
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.times.append(time.monotonic())
            threading.Thread(target=self._talk, args=(connection,), daemon=True).start()

    def _talk(self, connection):
        got = b""
        while self.close_after is None or len(got) < self.close_after:
            data = connection.recv(4096)
            if not data:
                break
            got += data
            if not self.first_bytes and len(got) >= 3:
                self.first_bytes = got
        connection.close()


# ---- Refused, unknown, unanswered --------------------------------------------------
port = free_port()
message = messages_of("rfc2217://127.0.0.1:%d" % port, 2.5)
check(message.count("connection refused") == 1 and
      ("tarvik: COM1 rfc2217://127.0.0.1:%d: connection refused, trying again every second" % port) in message,
      "a refused connection is said once: " + message.strip())

message = messages_of("rfc2217://no-such-host.invalid:4001", 1.5)
check("tarvik: COM1 rfc2217://no-such-host.invalid:4001: unknown host, trying again every second" in message,
      "an unknown host is named: " + message.strip())

message = messages_of("rfc2217://lab server:4001", 0.5)
check("tarvik: COM1 rfc2217://lab server:4001: not a host name: lab server" in message,
      "a bad address is named: " + message.strip())

# A listener whose queue is full takes no more connections: their SYNs go
# unanswered, as a host that is off would leave them.
full = socket.socket()
full.bind(("127.0.0.1", 0))
full.listen(0)
fillers = []
for _ in range(4):
    filler = socket.socket()
    filler.setblocking(False)
    filler.connect_ex(full.getsockname())
    fillers.append(filler)
time.sleep(0.2)
started_at = time.monotonic()
message = messages_of("tcp://127.0.0.1:%d" % full.getsockname()[1], 4.0)
check(("tcp://127.0.0.1:%d: no answer within 3 s, trying again every second" % full.getsockname()[1]) in message,
      "a connection that is not made in time is given up: " + message.strip())

# ---- Closed by the server, tried again once a second --------------------------------
server = Server(close_after=0)  # each connection closed at once
# By name where the machine knows localhost (a bare chroot has no
# /etc/hosts, and the program rightly gives up on a name it cannot find).
try:
    socket.getaddrinfo("localhost", server.port, socket.AF_INET)
    server_host = "localhost"
except socket.gaierror:
    print("note: localhost has no address here; the server is reached by number")
    server_host = "127.0.0.1"
message = messages_of("rfc2217://%s:%d" % (server_host, server.port), 4.5, statuses=(0, 4))
# The server closes with the program's offers unread: the end is a reset.
lost = message.count("connection closed by the server, trying") + message.count("connection lost: connection reset, trying")
check(lost >= 3, "a closed connection is said: " + message.strip())
gaps = [b - a for a, b in zip(server.times, server.times[1:])]
check(len(gaps) >= 3 and all(0.9 < gap < 1.6 for gap in gaps),
      "the server is tried again about once a second: %s" % ["%.2f" % g for g in gaps])
check(abs(lost - message.count(": connected")) <= 1, "each reconnection and each loss is said")

server = Server(socket.AF_INET6, "::1")
message = messages_of("rfc2217://[::1]:%d" % server.port, 1.0, statuses=(0, 4))
check(server.first_bytes.startswith(bytes([255, 251, 44])),
      "an IPv6 address is connected to, and the server is offered COM-PORT-OPTION first")
# The server never answers Telnet: after 2 s of that the program says so,
# which a loaded machine may let it reach before SIGTERM. No board answers
# behind it, which only the boot says. Nothing else.
others = [line for line in message.splitlines()
          if "tarvik:" in line and "no Telnet answer" not in line and not line.startswith("tarvik: COM1: ")]
check(not others, "without a message (but the silent server's hint and the boot's): " + message.strip())

# ---- A boot through 100 ms of delay each way -------------------------------------------
board = Board(work, "delay")
s2n = Ser2net(work, board.path, "delay")
relay = Relay(s2n.telnet_port, delay=0.1)
folder = os.path.join(work, "examples")
shutil.copytree(os.path.join(SRC, "examples"), folder)
# The example's steps wait for 5 quiet ticks (0.27 s), barely more than the
# 200 ms round trip: on a loaded machine the relay's own pauses can pass for
# the end of the answer. Over such a link a script waits longer; the
# example itself runs as it is in the examples' test.
with open(os.path.join(folder, "slow-link.scr"), "w") as script:
    script.write("20:outp help.txt\n20:\"help\"\n20:R\n20:outp help.txt\n20:exit\n")
began = time.monotonic()
result = subprocess.run(["timeout", "200", TARVIK, "B(57600)", "S(slow-link.scr)"], cwd=folder,
                        stdin=subprocess.DEVNULL, capture_output=True,
                        env=dict(os.environ, TARVIK_COM1=relay.address()))
out = result.stdout.decode("latin-1") + result.stderr.decode("latin-1")
check(result.returncode == 0 and "++++" not in out and "TARVIK SIM FLASH UTILITIES 1.0" in out,
      "the board boots and loads through 200 ms round trips (%.0f s)\n%s" % (time.monotonic() - began, out))
answer = open(os.path.join(folder, "help.txt"), "rb").read().decode("latin-1")
check("put <text>      the same as write" in answer, "and the script's echo-paced exchange works")
s2n.stop()
board.stop()
