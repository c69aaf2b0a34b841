"""tarvik-board on its pty: the boot exchange with the built BOOT and FLASH
files, the flash utilities, a reset when the other side closes, memory
kept in the state file, the log of received bytes, and the end by
SIGTERM."""
import os
import select
import signal
import subprocess
import termios
import time
import tty

from host_e2e import BIN, BOARD, check, need_binaries, started, wait_until, work_dir

need_binaries(board=True)
work = work_dir()
path_file = os.path.join(work, "path")
state = os.path.join(work, "state")
log = os.path.join(work, "log")


def start_board(*options):
    if os.path.exists(path_file):
        os.unlink(path_file)
    stdout = os.path.join(work, "stdout")
    board = started(subprocess.Popen([BOARD, "--state", state, "--log", log, "--path-file", path_file]
                                     + list(options), stdout=open(stdout, "w")))
    check(wait_until(lambda: os.path.exists(path_file) and os.path.getsize(path_file) > 0),
          "the board writes its pty's path")
    path = open(path_file).read().strip()
    check(wait_until(lambda: open(stdout).readline().strip() == path),
          "and prints the same path first")
    return board, path


def stop_board(board):
    board.send_signal(signal.SIGTERM)
    check(board.wait(timeout=10) == 0, "SIGTERM ends tarvik-board cleanly")


def object_records(data):
    """(address, bytes) of each content record of an object file."""
    at, out = 0, []
    while at < len(data) and data[at] != 0xFF:
        kind, length = data[at], data[at + 1] | data[at + 2] << 8
        if kind in (0xB9, 0xE9):
            address = data[at + 3] << 16 | data[at + 5] << 8 | data[at + 4]
            out.append((address, data[at + 7:at + 3 + length - 1]))
        at += 3 + length
    return out


def checked(packet):
    return bytes(packet) + bytes([(-sum(packet)) & 0xFF])


class Line:
    def __init__(self, path, speed=termios.B115200):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        attrs = termios.tcgetattr(self.fd)
        attrs[4] = attrs[5] = speed
        termios.tcsetattr(self.fd, termios.TCSANOW, attrs)

    def send(self, data):
        os.write(self.fd, bytes(data))

    def read(self, count, timeout=5.0):
        out = b""
        end = time.time() + timeout
        while len(out) < count and time.time() < end:
            if select.select([self.fd], [], [], 0.05)[0]:
                out += os.read(self.fd, count - len(out))
        return out

    def close(self):
        os.close(self.fd)


def expect(what, got, wanted):
    check(got == wanted, "%s: got %r, wanted %r" % (what, got, wanted) if got != wanted else what)


def range_checksum(line, address, length):
    line.send(checked([0x10, address >> 16 & 255, address >> 8 & 255, address & 255, length >> 8, length & 255]))
    reply = line.read(5)
    expect("the data reply's checksum", sum(reply) & 0xFF, 0)
    return reply[2] << 8 | reply[3]


boot = b"".join(data for _, data in object_records(open(os.path.join(BIN, "BOOT"), "rb").read()))
flash = object_records(open(os.path.join(BIN, "FLASH"), "rb").read())
low = flash[0][0]
image = b"".join(data for _, data in flash)
image_sum = sum(b << 8 if (low + i) & 1 else b for i, b in enumerate(image)) & 0xFFFF

board, path = start_board()
line = Line(path)
line.send([0x00])
expect("identification", line.read(1), b"\x55")
line.send(boot)
time.sleep(0.1)
line.send([0x30])
expect("greeting", line.read(1), b"\xaa")
check(range_checksum(line, low, len(image)) != image_sum, "a fresh board does not hold the image")
for address, data in flash:
    line.send(checked([1, address >> 16, address >> 8 & 255, address & 255, len(data)] + list(data)))
    expect("write_block at %06X" % address, line.read(1), b"\x06")
expect("the checksum after the load", range_checksum(line, low, len(image)), image_sum)
line.send(checked([6, low >> 16, low >> 8 & 255, low & 255, 0, 0, 0]))
expect("start", line.read(1), b"\x06")
greeting = b"\r\nTARVIK SIM FLASH UTILITIES 1.0\r\n> "
expect("the utilities' greeting", line.read(len(greeting)), greeting)
line.send(b"write over the pty\r")
answer = b"write over the pty\r\nWRITTEN: LINE 1, 12 BYTES\r\n> "
expect("write", line.read(len(answer)), answer)
line.close()

# Closing the slave resets the board: the loader answers again, and the
# monitor finds the utilities still in memory. At 9600 baud the stream
# would take a second on a wire; written at once, it is answered at once.
time.sleep(0.2)
line = Line(path, termios.B9600)
line.send([0x00])
expect("identification after the close", line.read(1), b"\x55")
line.send(boot + b"\x30")
expect("greeting after the close", line.read(1, 0.5), b"\xaa")
expect("memory kept", range_checksum(line, low, len(image)), image_sum)
line.close()
stop_board(board)
check(any(l.startswith("flash ") for l in open(state).read().split("\n")), "the flash line is saved")
check(open(log, "rb").read(1) == b"\x00", "the log begins with the wake-up")

# A second process finds the memory the first one saved.
board, path = start_board("--id", "0xFF", "--no-pace")
line = Line(path)
line.send(b"\x00")
wanted = b"\xff\r\nTARVIK SIM FLASH UTILITIES 1.0\r\n> "
expect("the second run", line.read(len(wanted)), wanted)
line.send(b"read\r")
wanted = b"read\r\nover the pty\r\nEND OF FLASH (1 LINES)\r\n> "
expect("the flash after the restart", line.read(len(wanted)), wanted)
line.close()
stop_board(board)
