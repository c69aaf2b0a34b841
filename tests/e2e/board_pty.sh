#!/bin/bash
# tarvik-board on its pty: the boot exchange with the built BOOT and FLASH
# files, the flash utilities, a reset when the other side closes, memory
# kept in the state file, the log of received bytes, and the end by SIGTERM.
set -euo pipefail
: "${TARVIK_BIN:?}"
work=$(mktemp -d)
board_pid=
cleanup() {
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_board() {
  rm -f "$work/path"
  "$TARVIK_BIN/tarvik-board" --state "$work/state" --log "$work/log" --path-file "$work/path" "$@" \
    > "$work/stdout" &
  board_pid=$!
  for _ in $(seq 100); do [ -s "$work/path" ] && break; sleep 0.05; done
  [ -s "$work/path" ] || { echo "no pty path"; exit 1; }
  [ "$(head -n1 "$work/stdout")" = "$(cat "$work/path")" ] || { echo "stdout and path file differ"; exit 1; }
}

stop_board() {
  kill -TERM "$board_pid"
  wait "$board_pid" || { echo "tarvik-board did not end cleanly"; exit 1; }
  board_pid=
}

start_board
python3 - "$(cat "$work/path")" "$TARVIK_BIN" <<'PY'
import os, sys, termios, time, tty, select

path, bin_dir = sys.argv[1], sys.argv[2]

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
    def __init__(self, speed=termios.B115200):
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
    def quiet(self, wait=0.3):
        return self.read(1, wait) == b""
    def close(self):
        os.close(self.fd)

def expect(what, got, wanted):
    if got != wanted:
        sys.exit(f"{what}: got {got!r}, wanted {wanted!r}")

def range_checksum(line, address, length):
    line.send(checked([0x10, address >> 16 & 255, address >> 8 & 255, address & 255, length >> 8, length & 255]))
    reply = line.read(5)
    expect("data reply checksum", sum(reply) & 0xFF, 0)
    return reply[2] << 8 | reply[3]

boot = b"".join(data for _, data in object_records(open(f"{bin_dir}/BOOT", "rb").read()))
flash = object_records(open(f"{bin_dir}/FLASH", "rb").read())
low = flash[0][0]
image = b"".join(data for _, data in flash)
image_sum = sum(b << 8 if (low + i) & 1 else b for i, b in enumerate(image)) & 0xFFFF

line = Line()
line.send([0x00]); expect("identification", line.read(1), b"\x55")
line.send(boot); time.sleep(0.1)
line.send([0x30]); expect("greeting", line.read(1), b"\xaa")
if range_checksum(line, low, len(image)) == image_sum:
    sys.exit("a fresh board holds the image already")
for address, data in flash:
    line.send(checked([1, address >> 16, address >> 8 & 255, address & 255, len(data)] + list(data)))
    expect(f"write_block at {address:06X}", line.read(1), b"\x06")
expect("checksum after the load", range_checksum(line, low, len(image)), image_sum)
line.send(checked([6, low >> 16, low >> 8 & 255, low & 255, 0, 0, 0]))
expect("start", line.read(1), b"\x06")
greeting = b"\r\nTARVIK SIM FLASH UTILITIES 1.0\r\n> "
expect("utilities' greeting", line.read(len(greeting)), greeting)
line.send(b"write over the pty\r")
answer = b"write over the pty\r\nWRITTEN: LINE 1, 12 BYTES\r\n> "
expect("write", line.read(len(answer)), answer)
line.close()

# Closing the slave resets the board: the loader answers again, and the
# monitor finds the utilities still in memory. At 9600 baud the stream
# would take a second on a wire; written at once, it is answered at once.
time.sleep(0.2)
line = Line(termios.B9600)
line.send([0x00]); expect("identification after the close", line.read(1), b"\x55")
line.send(boot + b"\x30"); expect("greeting after the close", line.read(1, 0.5), b"\xaa")
expect("memory kept", range_checksum(line, low, len(image)), image_sum)
line.close()
PY

stop_board
grep -q '^flash ' "$work/state" || { echo "the flash line was not saved"; exit 1; }
[ "$(head -c1 "$work/log" | od -An -tx1 | tr -d ' ')" = "00" ] || { echo "the log does not begin with the wake-up"; exit 1; }

# A second process finds the memory the first one saved.
start_board --id 0xFF --no-pace
python3 - "$(cat "$work/path")" <<'PY'
import os, sys, tty, select, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
os.write(fd, b"\x00")
wanted = b"\xff\r\nTARVIK SIM FLASH UTILITIES 1.0\r\n> "
got, end = b"", time.time() + 5
while len(got) < len(wanted) and time.time() < end:
    if select.select([fd], [], [], 0.05)[0]:
        got += os.read(fd, 100)
if got != wanted:
    sys.exit(f"second run: got {got!r}")
os.write(fd, b"read\r")
wanted = b"read\r\nover the pty\r\nEND OF FLASH (1 LINES)\r\n> "
got, end = b"", time.time() + 5
while len(got) < len(wanted) and time.time() < end:
    if select.select([fd], [], [], 0.05)[0]:
        got += os.read(fd, 100)
if got != wanted:
    sys.exit(f"flash after restart: got {got!r}")
os.close(fd)
PY
stop_board
echo "board_pty: ok"
