# Helpers of the network port tests: the simulated board on a pty exported by
# Debian's ser2net on 127.0.0.1, and a TCP relay that can delay each
# direction or slip garbage Telnet commands into what the server sends.
import os
import select
import socket
import subprocess
import termios
import threading
import time

from host_e2e import BOARD, check, fail, started, system_program, wait_until


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether something listens on the port, seen without connecting (a
    connection would make ser2net open the device, and a raw port then
    turns the next client away while it closes it again)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            lines = open(table).read().split("\n")[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            if len(fields) > 3 and fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
                return True
    return False


class Board:
    """tarvik-board on a pty of its own, taking the bytes that ser2net
    writes at the line rate while the rest wait in the pty, as a UART
    behind a driver does. With hold, the test keeps the slave open too, so
    that the board is not reset (its DTR dropped) while the server lets go
    of the device."""

    def __init__(self, work, name, args=("--line-rate",), hold=False):
        self.state = os.path.join(work, name + ".state")
        self.log = os.path.join(work, name + ".log")
        path_file = os.path.join(work, name + ".path")
        self.process = started(subprocess.Popen(
            [BOARD, "--state", self.state, "--log", self.log, "--path-file", path_file] + list(args),
            stdout=subprocess.DEVNULL))
        check(wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0),
              name + ": the board has its pty")
        self.path = open(path_file).read().strip()
        self.held = os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK) if hold else None

    def baud(self):
        """The speed of the board's pty as the server set it."""
        fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)[5]
        finally:
            os.close(fd)

    def stop(self):
        if self.held is not None:
            os.close(self.held)
        self.process.terminate()
        self.process.wait()


SPEEDS = {termios.B300: 300, termios.B600: 600, termios.B1200: 1200, termios.B2400: 2400,
          termios.B4800: 4800, termios.B9600: 9600, termios.B19200: 19200,
          termios.B38400: 38400, termios.B57600: 57600, termios.B115200: 115200}


class Ser2net:
    """ser2net in the foreground with a config file of its own: one RFC 2217
    port and one raw TCP port, both on 127.0.0.1, exporting the device."""

    def __init__(self, work, device, name="ser2net"):
        self.program = system_program("ser2net")
        if self.program is None:
            fail("ser2net is not installed (scripts/deps.sh installs it)")
        self.telnet_port = free_port()
        self.raw_port = free_port()
        self.config = os.path.join(work, name + ".yaml")
        self.pid_file = os.path.join(work, name + ".pid")
        self.log = os.path.join(work, name + ".out")
        with open(self.config, "w") as f:
            f.write("%%YAML 1.1\n---\n"
                    "connection: &board\n"
                    "  accepter: telnet(rfc2217),tcp,127.0.0.1,%d\n"
                    "  connector: serialdev,%s,9600n81,local\n"
                    "  options:\n"
                    "    kickolduser: true\n"
                    "connection: &raw\n"
                    "  accepter: tcp,127.0.0.1,%d\n"
                    "  connector: serialdev,%s,9600n81,local\n"
                    % (self.telnet_port, device, self.raw_port, device))
        self.process = None
        self.start()

    def start(self):
        self.process = started(subprocess.Popen(
            [self.program, "-n", "-u", "-c", self.config, "-P", self.pid_file],
            stdout=open(self.log, "ab"), stderr=subprocess.STDOUT))
        check(wait_until(lambda: listening(self.telnet_port) and listening(self.raw_port), 10),
              "ser2net listens on 127.0.0.1:%d and :%d" % (self.telnet_port, self.raw_port))

    def holds(self, device):
        """Whether ser2net has the device open."""
        folder = "/proc/%d/fd" % self.process.pid
        try:
            names = os.listdir(folder)
        except OSError:
            return False
        for name in names:
            try:
                if os.readlink(os.path.join(folder, name)) == device:
                    return True
            except OSError:
                pass
        return False

    def released(self, device):
        """Waits until ser2net has closed the device after a client left:
        only then has the board seen its DTR drop and reset, as a board in a
        lab is reset before each run."""
        check(wait_until(lambda: not self.holds(device), 10), "ser2net lets go of " + device)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()  # one that does not end on SIGTERM holds no test up
            self.process.wait()

    def rfc2217(self):
        return "rfc2217://127.0.0.1:%d" % self.telnet_port

    def raw(self):
        return "tcp://127.0.0.1:%d" % self.raw_port


IAC, SB, SE = 255, 250, 240

# Commands no server should send, or none this client asked for: each one
# stands whole, so that it can go between any two of the server's own.
GARBAGE = [
    bytes([IAC, 241]),                                   # NOP
    bytes([IAC, 0x41]),                                  # IAC and no command
    bytes([IAC, SE]),                                    # SE with no SB
    bytes([IAC, 253, 24]), bytes([IAC, 251, 1]),         # DO TERMINAL-TYPE, WILL ECHO
    bytes([IAC, 254, 99]), bytes([IAC, 252, 200]),       # DONT and WONT of unknown options
    bytes([IAC, SB, 24, 1, IAC, SE]),                    # a subnegotiation never asked for
    bytes([IAC, SB, 44, 107, 0xFF, 0xFF, IAC, SE]),      # a modem state notice with IAC in it
    bytes([IAC, SB, 44, 199, 1, 2, 3, IAC, SE]),         # an unknown COM-PORT answer
    bytes([IAC, SB, 44, 101, 0, IAC, SE]),               # a baud rate answer too short
    bytes([IAC, SB, 44] + [7] * 300 + [IAC, SE]),        # longer than any answer
    bytes([IAC, SB, 44, 1, 2, IAC, 241]),                # a subnegotiation cut by a command
]


class TelnetPosition:
    """Follows a Telnet stream so that bytes can be slipped in only between
    its data bytes and whole commands."""

    def __init__(self):
        self.state = "data"

    def boundaries(self, data):
        """Yields (index, at_boundary) for each byte position."""
        for i, b in enumerate(data):
            yield i, self.state == "data"
            s = self.state
            if s == "data":
                self.state = "iac" if b == IAC else "data"
            elif s == "iac":
                self.state = "neg" if 251 <= b <= 254 else ("sb" if b == SB else "data")
            elif s == "neg":
                self.state = "data"
            elif s == "sb":
                self.state = "sb_iac" if b == IAC else "sb"
            elif s == "sb_iac":
                self.state = "data" if b == SE else "sb"


class Relay:
    """A TCP relay on 127.0.0.1 in front of a server: each direction delayed
    by delay seconds, and with garbage, commands of GARBAGE put between the
    server's bytes (each about every garbage_every bytes)."""

    def __init__(self, target_port, delay=0.0, garbage_every=0):
        self.target_port = target_port
        self.delay = delay
        self.garbage_every = garbage_every
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.injected = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            client, _ = self.listener.accept()
            server = socket.create_connection(("127.0.0.1", self.target_port))
            for s in (client, server):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self._pump, args=(client, server, False), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client, True), daemon=True).start()

    def _pump(self, source, sink, from_server):
        position = TelnetPosition()
        queue = []  # (time due, bytes)
        count = 0
        while True:
            wait = None
            if queue:
                wait = max(0.0, queue[0][0] - time.monotonic())
            ready = select.select([source], [], [], wait)[0]
            if ready:
                try:
                    data = source.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    for _, chunk in queue:
                        sink.sendall(chunk)
                    sink.shutdown(socket.SHUT_WR)
                    return
                if from_server and self.garbage_every:
                    out = bytearray()
                    for i, boundary in position.boundaries(data):
                        count += 1
                        if boundary and count >= self.garbage_every:
                            count = 0
                            out += GARBAGE[self.injected % len(GARBAGE)]
                            self.injected += 1
                        out.append(data[i])
                    data = bytes(out)
                queue.append((time.monotonic() + self.delay, data))
            now = time.monotonic()
            while queue and queue[0][0] <= now:
                try:
                    sink.sendall(queue.pop(0)[1])
                except OSError:
                    return

    def address(self, scheme="rfc2217"):
        return "%s://127.0.0.1:%d" % (scheme, self.port)
