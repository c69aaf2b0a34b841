"""A serial device on a pty behind TARVIK_COM1: the line settings for each
baud option, the device put back after the program ends, exclusive use, a
device that vanishes and comes back, devices that do not open, and a
headless script run with its output in a file."""
import fcntl
import os
import signal
import termios
import time

from host_e2e import Device, check, ended, need_binaries, start, wait_until, work_dir

need_binaries()
work = work_dir()
link = os.path.join(work, "ttyUSB0")

# ---- Line settings for each baud option, and the device put back ----------
RATES = {300: termios.B300, 600: termios.B600, 1200: termios.B1200, 2400: termios.B2400,
         4800: termios.B4800, 9600: termios.B9600, 19200: termios.B19200,
         38400: termios.B38400, 57600: termios.B57600}
for rate, code in RATES.items():
    device = Device(link)
    found = device.settings()
    program = start(["BR(%d)" % rate], {"TARVIK_COM1": link})
    # The wake-up byte 0x00 goes out once the line is set up.
    check(wait_until(lambda: b"\x00" in device.seen()), "%d: the wake-up byte arrives" % rate)
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = device.settings()
    check(ispeed == code and ospeed == code, "%d: the pty reports the speed" % rate)
    check(cflag & termios.CSIZE == termios.CS8 and not cflag & termios.PARENB
          and not cflag & termios.CSTOPB, "%d: 8N1" % rate)
    check(cflag & termios.CLOCAL and cflag & termios.CREAD and not cflag & termios.CRTSCTS,
          "%d: CLOCAL, CREAD, no hardware flow control" % rate)
    check(not iflag & (termios.IXON | termios.IXOFF | termios.IXANY | termios.ICRNL | termios.ISTRIP),
          "%d: no software flow control, input untouched" % rate)
    check(not lflag & (termios.ICANON | termios.ECHO | termios.ISIG) and not oflag & termios.OPOST,
          "%d: raw" % rate)
    program.send_signal(signal.SIGTERM)
    check(ended(program), "%d: SIGTERM ends the program" % rate)
    # The device is silent: 4 once its boot has given up.
    check(program.returncode in (0, 4), "%d: exit status 0 or 4 (%d)" % (rate, program.returncode))
    check(device.settings() == found, "%d: the device's settings are put back" % rate)
    device.close()

# ---- Exclusive use -------------------------------------------------------------
device = Device(link)
holder = os.open(link, os.O_RDWR | os.O_NOCTTY)
fcntl.flock(holder, fcntl.LOCK_EX)
program = start([], {"TARVIK_COM1": link})
time.sleep(1.0)
program.send_signal(signal.SIGTERM)
ended(program)
message = program.stderr.read().decode()
check("COM1 %s: busy: in use by pid %d" % (link, os.getpid()) in message,
      "a held device is named with its holder: " + message.strip())
check(device.seen() == b"", "nothing was sent to a device another program holds")
os.close(holder)

first = start([], {"TARVIK_COM1": link})
check(wait_until(lambda: b"\x00" in device.seen()), "the first program has the device")
second = start([], {"TARVIK_COM1": link})
time.sleep(1.0)
second.send_signal(signal.SIGTERM)
ended(second)
message = second.stderr.read().decode()
check("busy: in use by pid %d (tarvik)" % first.pid in message,
      "a second program is told who has the device: " + message.strip())
first.send_signal(signal.SIGTERM)
ended(first)
device.close()

# ---- Devices that do not open ---------------------------------------------------
program = start([], {"TARVIK_COM1": os.path.join(work, "missing"), "TARVIK_COM2": "/dev/null"})
time.sleep(1.0)
program.send_signal(signal.SIGTERM)
ended(program)
message = program.stderr.read().decode()
check("COM1 %s: not found" % os.path.join(work, "missing") in message, "a missing device is named")
check("COM2 /dev/null: not a serial device" in message, "a non-tty is refused")

device = Device(link)
program = start([], {"TARVIK_COM1": link, "TARVIK_COM2": link})
check(wait_until(lambda: b"\x00" in device.seen()), "COM1 has the device")
program.send_signal(signal.SIGTERM)
ended(program)
message = program.stderr.read().decode()
check("COM2 %s: already used by COM1" % link in message, "one device behind two ports is refused")
device.close()

# ---- A device that vanishes and comes back -------------------------------------
log_path = os.path.join(work, "vanish.log")
device = Device(link)
with open(log_path, "wb") as log:
    program = start(["BR(19200)"], {"TARVIK_COM1": link}, stdout=log)
    check(wait_until(lambda: b"\x00" in device.seen()), "the line is up")
    time.sleep(1.0)  # the boot gives up on a silent board
    device.send(b"before the unplugging\r\n")
    time.sleep(0.3)
    device.close()
    time.sleep(1.5)
    check(program.poll() is None, "the program lives on without its device")
    device.open()
    check(wait_until(lambda: device.settings()[4] == termios.B19200, 4.0),
          "the device is reopened with the same speed")
    settings = device.settings()
    check(settings[3] & termios.ICANON == 0 and settings[2] & termios.CLOCAL,
          "and the same modes")
    device.send(b"after it came back\r\n")
    time.sleep(0.5)
    program.send_signal(signal.SIGHUP)
    check(ended(program), "SIGHUP ends the program")
message = program.stderr.read().decode()
check("COM1 %s: device lost, waiting for it to come back" % link in message, "the loss is told")
check("COM1 %s: device back" % link in message, "the return is told")
log = open(log_path, encoding="utf-8").read()
check("before the unplugging" in log and "after it came back" in log,
      "bytes arrive before and after the device was away")
device.close()

# ---- A headless script run with its output in a file ----------------------------
device = Device(link)
script = os.path.join(work, "run.scr")
with open(script, "w") as f:
    f.write('2:"hello"\n5:exit\n')
out_path = os.path.join(work, "out.txt")
with open(out_path, "wb") as out:
    program = start(["SCRIPT(run.scr)"], {"TARVIK_COM1": link}, stdout=out, cwd=work)
    check(ended(program, 10), "the script's exit ends the program")
check(program.returncode == 4, "exit status 4: the silent device never booted (%d)" % program.returncode)
out = open(out_path, encoding="utf-8").read()
check("TARVIK-CONSOLE V1.44" in out and "USING COM1: AT 9600 BAUD" in out,
      "the screen's text is in the output file")
check(out.count("USING COM1") == 1, "each line once")
sent = device.seen()
check(b"hello" in sent and sent.endswith(b"\x13"), "the script's text went out, then XOFF")
device.close()
print("all passed")
