# Standard input that is not a terminal (</dev/null, closed) while standard
# output is one: the program cannot read keys, so it does not take the
# terminal over; it writes plain output, and Ctrl-C in the terminal ends it.
from host_e2e import *

need_binaries()
for what, redirect in (("</dev/null", "</dev/null"), ("closed", "<&-")):
    tmux = Tmux("stdin-" + what.strip("<&/-").replace("/", ""), 100, 30)
    show_on_failure = tmux.text
    try:
        tmux.start("%s 'B(300)' %s; echo END-OF-RUN status $?; sleep 60" % (TARVIK, redirect))
        check(tmux.shows("USING COM1: AT 300 BAUD"), what + ": the plain output is shown")
        check("F1 exit" not in tmux.text() and "built-in board" not in tmux.text(),
              what + ": no full screen, no status line")
        tmux.keys("C-c", pause=0)
        # At 300 baud the boot is still under way: its status is the boot's.
        check(tmux.shows("END-OF-RUN status 4", 2), what + ": Ctrl-C ends the program")
    finally:
        tmux.stop()
