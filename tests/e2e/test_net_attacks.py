# A network port's server that does what no serial line can: floods data or
# Telnet commands as fast as the socket takes them, never ends a
# subnegotiation, holds the line with FLOWCONTROL-SUSPEND. The keyboard
# still works (F1 y ends the program within a second), what is typed during
# a hold is sent on resume, and the end of a healthy session is not said to
# be a lost connection.
import os
import socket
import threading
import time

from host_e2e import *

IAC, SB, SE = 255, 250, 240
SUSPEND = bytes([IAC, SB, 44, 108, IAC, SE])
RESUME = bytes([IAC, SB, 44, 109, IAC, SE])

need_binaries()
work = work_dir()


def telnet_data(stream):
    """The data bytes of what the program sent, its commands taken out."""
    out = bytearray()
    i = 0
    while i < len(stream):
        b = stream[i]
        if b != IAC:
            out.append(b)
            i += 1
        elif i + 1 < len(stream) and stream[i + 1] == IAC:
            out.append(IAC)
            i += 2
        elif i + 1 < len(stream) and stream[i + 1] == SB:
            end = stream.find(bytes([IAC, SE]), i)
            i = len(stream) if end < 0 else end + 2
        else:
            i += 3 if i + 1 < len(stream) and 251 <= stream[i + 1] <= 254 else 2
    return bytes(out)


class Server:
    """One connection: what the program sends is kept; flood() sends its
    chunk for ever from then on."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.connection = None
        self.received = bytearray()
        self.stopping = False
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        self.connection, _ = self.listener.accept()
        while True:
            try:
                data = self.connection.recv(65536)
            except OSError:
                return
            if not data:
                return
            self.received += data

    def send(self, data):
        self.connection.sendall(data)

    def flood(self, first, chunk):
        def run():
            try:
                self.connection.sendall(first)
                while not self.stopping:
                    self.connection.sendall(chunk)
            except OSError:
                pass
        threading.Thread(target=run, daemon=True).start()

    def close(self):
        self.stopping = True
        for s in (self.connection, self.listener):
            if s is not None:
                s.close()


def run_program(server, scheme, name, extra=""):
    tmux = Tmux(name, 100, 30)
    err = os.path.join(work, name + ".err")
    tmux.start("TARVIK_COM1=%s://127.0.0.1:%d %s %s 2>%s; echo END-OF-RUN; sleep 60"
               % (scheme, server.port, TARVIK, extra, err))
    check(wait_until(lambda: server.connection is not None) and tmux.shows("USING COM1"),
          name + ": the program is connected")
    time.sleep(1.5)  # the boot gives up on a server without a board
    return tmux, err


# Within a second as measured (a few hundredths under every flood); the
# checks allow a loaded machine twice that, far below the ten seconds and
# more that a flood held the keyboard for.
def leaves_at_once(tmux, name):
    started_at = time.monotonic()
    tmux.keys("F1", pause=0)
    check(tmux.shows("EXIT TARVIK (Y/N)", 2.0),
          name + ": F1 opens the exit dialog at once (%.2f s)" % (time.monotonic() - started_at))
    started_at = time.monotonic()
    tmux.keys("y", pause=0)
    check(tmux.shows("END-OF-RUN", 2.0),
          name + ": y ends the program at once (%.2f s)" % (time.monotonic() - started_at))


# ---- Floods: the keyboard gets its turns whatever the server sends --------------------
floods = [
    ("data over tcp://", "tcp", b"", b"x" * 65536),
    ("data over rfc2217://", "rfc2217", b"", b"y" * 65536),
    ("IAC NOP storm", "rfc2217", b"", bytes([IAC, 241]) * 32768),
    ("FLOWCONTROL-SUSPEND flood", "rfc2217", b"", SUSPEND * 10000),
    ("endless subnegotiation", "rfc2217", bytes([IAC, SB, 44]), b"z" * 65536),
]
for what, scheme, first, chunk in floods:
    name = "flood-" + what.split()[0].lower()
    server = Server()
    tmux, err = run_program(server, scheme, name)
    show_on_failure = tmux.text
    try:
        server.flood(first, chunk)
        time.sleep(1.5)
        if what == "endless subnegotiation":
            check(tmux.shows("subnegotiation does not end"),
                  what + ": the status line says the stream is swallowed")
            check("no Telnet answer" not in tmux.text(), what + ": not said to be a server without Telnet")
        leaves_at_once(tmux, what)
        check("connection lost" not in open(err).read(), what + ": the end is not said to be a lost connection")
    finally:
        server.close()
        tmux.stop()
show_on_failure = None

# ---- A healthy session ends without a false loss ---------------------------------------
for scheme in ("tcp", "rfc2217"):
    server = Server()
    tmux, err = run_program(server, scheme, "exit-" + scheme)
    try:
        leaves_at_once(tmux, scheme + ":// quiet")
        said = open(err).read()
        check("connection lost" not in said and "trying again" not in said,
              scheme + "://: F1 y on a healthy session says no loss: %r" % said)
    finally:
        server.close()
        tmux.stop()

# ---- FLOWCONTROL-SUSPEND holds what is typed; RESUME sends it ---------------------------
server = Server()
tmux, err = run_program(server, "rfc2217", "suspend")
show_on_failure = tmux.text
try:
    server.send(SUSPEND)
    time.sleep(0.3)
    mark = len(server.received)
    typed = "".join(chr(ord("a") + i % 26) for i in range(1500))
    tmux.type(typed, pause=0)
    check(tmux.shows("held by the server"), "the status line says the server holds the line")
    time.sleep(3.0)  # far longer than a line may take nothing before it counts as blocked
    check(typed.encode() not in telnet_data(bytes(server.received[mark:])), "nothing is sent during the hold")
    server.send(RESUME)
    check(wait_until(lambda: typed.encode() in telnet_data(bytes(server.received[mark:])), 5),
          "every typed byte arrives after the resume, in order (%d of %d data bytes)"
          % (len(telnet_data(bytes(server.received[mark:]))), len(typed)))
    leaves_at_once(tmux, "after the resume")
finally:
    server.close()
    tmux.stop()
