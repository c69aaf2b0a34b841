# An RFC 2217 server of the tests' own on 127.0.0.1, in front of the pty of
# tarvik-board --modem-lines: it passes the data both ways, sets the pty's
# speed as SET-BAUDRATE asks, passes the DTR and RTS that SET-CONTROL asks
# on to the board's modem-lines FIFO (as ser2net passes them to an adapter),
# and notes every SET-CONTROL and the first data byte of each connection,
# with the time it came.
import os
import select
import socket
import termios
import threading
import time
import tty

IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
COM_PORT = 44
SET_BAUDRATE, SET_CONTROL = 1, 5
SPEEDS = {9600: termios.B9600, 19200: termios.B19200, 38400: termios.B38400, 57600: termios.B57600,
          115200: termios.B115200}
LINES = {8: b"dtr on\n", 9: b"dtr off\n", 11: b"rts on\n", 12: b"rts off\n"}


class Rfc2217Bridge:
    def __init__(self, pty_path, fifo_path):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.slave = os.open(pty_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.slave)
        self.fifo = os.open(fifo_path, os.O_WRONLY | os.O_NONBLOCK)
        self.lock = threading.Lock()
        self.events = []  # (seconds, "connect" | "control" | "data", value)
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def address(self):
        return "rfc2217://127.0.0.1:%d" % self.port

    def connection_events(self, index):
        """The events of the index-th connection (0 first)."""
        with self.lock:
            events = list(self.events)
        starts = [i for i, e in enumerate(events) if e[1] == "connect"]
        if index >= len(starts):
            return []
        end = starts[index + 1] if index + 1 < len(starts) else len(events)
        return events[starts[index] + 1:end]

    def stop(self):
        self.running = False
        self.thread.join()
        self.listener.close()
        os.close(self.slave)
        os.close(self.fifo)

    def _note(self, kind, value):
        with self.lock:
            self.events.append((time.monotonic(), kind, value))

    def _serve(self):
        while self.running:
            if not select.select([self.listener], [], [], 0.05)[0]:
                continue
            connection, _ = self.listener.accept()
            self._note("connect", None)
            try:
                self._bridge(connection)
            except OSError:
                pass
            connection.close()

    def _bridge(self, connection):
        state, command, body, seen_data = "data", None, bytearray(), False
        while self.running:
            ready = select.select([connection, self.slave], [], [], 0.05)[0]
            if self.slave in ready:
                try:
                    data = os.read(self.slave, 4096)
                except BlockingIOError:
                    data = b""
                connection.sendall(data.replace(b"\xff", b"\xff\xff"))
            if connection not in ready:
                continue
            received = connection.recv(4096)
            if not received:
                return
            data = bytearray()
            for byte in received:
                if state == "data":
                    if byte == IAC:
                        state = "iac"
                    else:
                        data.append(byte)
                elif state == "iac":
                    if byte == IAC:
                        data.append(IAC)
                        state = "data"
                    elif byte in (WILL, WONT, DO, DONT):
                        command, state = byte, "option"
                    elif byte == SB:
                        body, state = bytearray(), "sb"
                    else:
                        state = "data"
                elif state == "option":
                    answer = {WILL: DO, DO: WILL, WONT: DONT, DONT: WONT}[command]
                    connection.sendall(bytes([IAC, answer, byte]))
                    state = "data"
                elif state == "sb":
                    if byte == IAC:
                        state = "sb_iac"
                    else:
                        body.append(byte)
                elif state == "sb_iac":
                    if byte == IAC:
                        body.append(IAC)
                        state = "sb"
                    else:
                        self._subnegotiation(connection, bytes(body))
                        state = "data"
            if data:
                if not seen_data:
                    self._note("data", data[0])
                    seen_data = True
                os.write(self.slave, bytes(data))

    def _subnegotiation(self, connection, body):
        if len(body) < 2 or body[0] != COM_PORT:
            return
        command, value = body[1], body[2:]
        if command == SET_CONTROL and value:
            self._note("control", value[0])
            if value[0] in LINES:
                os.write(self.fifo, LINES[value[0]])
        if command == SET_BAUDRATE and len(value) == 4:
            rate = int.from_bytes(value, "big")
            if rate in SPEEDS:
                settings = termios.tcgetattr(self.slave)
                settings[4] = settings[5] = SPEEDS[rate]
                termios.tcsetattr(self.slave, termios.TCSANOW, settings)
        answer = bytes([IAC, SB, COM_PORT, command + 100]) + value.replace(b"\xff", b"\xff\xff") + bytes([IAC, SE])
        connection.sendall(answer)
