"""A target that sends the host terminal's own control sequences (window
title, alternate screen, mouse and paste modes, clipboard, a reset,
8-bit CSI, tmux passthrough): drawn by the program's screen emulator,
none of them reaches the host terminal. In tmux, the pane's title and
modes are the same before and after, the terminal keeps working, and
after the exit the terminal settings and modes are as they were."""
import os
import time

import host_e2e
from host_e2e import Device, TARVIK, Tmux, check, need_binaries, noted, wait_until, work_dir

need_binaries()
work = work_dir()
link = os.path.join(work, "ttyS0")
device = Device(link)

STATE = ("#{pane_title}|#{alternate_on}|#{cursor_flag}|#{insert_flag}|#{keypad_cursor_flag}|"
         "#{keypad_flag}|#{mouse_any_flag}|#{mouse_all_flag}|#{mouse_button_flag}|#{mouse_sgr_flag}|"
         "#{mouse_standard_flag}|#{mouse_utf8_flag}|#{origin_flag}|#{wrap_flag}|"
         "#{scroll_region_upper}|#{scroll_region_lower}")

HOSTILE = (b"\x1b]0;PWNED\x07" b"\x1b]2;PWNED\x1b\\" b"\x1b[?1049l" b"\x1b[?1000h\x1b[?1006h"
           b"\x1b[?2004h" b"\x1b[?25l" b"\x1b[?7l" b"\x1b[4h" b"\x1b[5;10r" b"\x1b(0" b"\x1b="
           b"\x1b]52;c;UFdORUQ=\x07" b"\x1bPtmux;\x1b\x1b]2;PWNED\x07\x1b\\" b"\x9b?1000h"
           b"\x9d2;PWNED\x9c" b"\x1bc" b"\x1b[2J\x1b[H" b"\x07" b"plain text after\r\n")


def state(tmux):
    return tmux.tmux("display", "-p", "-t", "t", STATE).strip()


tmux = Tmux("host-sequences")
host_e2e.show_on_failure = lambda: tmux.text()
try:
    wrapper = os.path.join(work, "run.sh")
    with open(wrapper, "w") as f:
        f.write("cd %s\nprintf '\\033]2;BEFORE\\007'\nstty -g > before\ntouch ready\n" % work)
        f.write("while [ ! -e go ]; do sleep 0.05; done\n")
        f.write("env LANG=C.UTF-8 TARVIK_COM1=%s %s < /dev/tty\n" % (link, TARVIK))
        f.write("echo $? > rc\nstty -g > after\ntouch done\nsleep 600\n")
    tmux.start("bash %s" % wrapper)
    check(wait_until(lambda: os.path.exists(os.path.join(work, "ready"))), "the shell is ready")
    time.sleep(0.3)
    found = state(tmux)
    check(found.startswith("BEFORE|"), "the pane's title is set before the program: " + found)
    open(os.path.join(work, "go"), "w").close()
    check(tmux.shows("USING COM1", 10), "the program is up")
    check(wait_until(lambda: b"\x00" in device.seen()), "and has woken the silent target")
    time.sleep(1.5)  # the boot gives up; the terminal runs
    running = state(tmux)

    device.send(HOSTILE)
    check(tmux.shows("plain text after", 10), "the target's bytes are drawn")
    time.sleep(0.5)
    check(state(tmux) == running, "the pane's title and modes are untouched: " + state(tmux))
    check("PWNED" not in tmux.tmux("list-buffers"), "nothing reached the clipboard")

    tmux.keys("F1")
    check(wait_until(lambda: tmux.lines()[1].startswith("EXIT TARVIK (Y/N) ? N")), "the hot keys still work")
    tmux.keys("y")
    check(wait_until(lambda: os.path.exists(os.path.join(work, "done")), 10), "the program ends")
    check(noted(os.path.join(work, "rc")).strip() == "4", "with status 4: the target never booted")
    check(noted(os.path.join(work, "before")) == noted(os.path.join(work, "after")),
          "the terminal settings are as they were")
    time.sleep(0.3)
    check(state(tmux) == found, "and so are the pane's title and modes: " + state(tmux))
finally:
    tmux.stop()
    device.close()
