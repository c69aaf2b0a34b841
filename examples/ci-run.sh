#!/bin/sh
# Boots a board and checks it unattended, as a CI job does: reset, boot,
# wait for the board's answers, check. The verdict is tarvik's exit status
# alone; the session is kept in a log for a person to read.
#
#   ci-run.sh SCRIPT
#
# The script waits for what the board must answer (a line N?"TEXT" waits
# up to N ticks for TEXT in what the board sends, never in its echo of
# what the script typed) and ends with exit; ci-check.scr is one.
#
# Environment: TARVIK_COM1 (the board's device; unset: the built-in board),
# TARVIK_RESET (the reset that puts the board into its loader before the
# boot, see tarvik(1); unset: reset it by hand or by a relay first),
# TARVIK_VERIFY (1: check the loaded utilities again before they start),
# TARVIK_PROGRAM (the program to start: a board folder's link; tarvik),
# PORT (1), BAUD (default 9600), LOG (default session.log), TIMEOUT
# (seconds, 300).
set -eu
if [ $# -ne 1 ]; then
  echo "usage: ci-run.sh SCRIPT (the script waits for the board's answers: 90?\"TEXT\")" >&2
  exit 2
fi
script=$1
log=${LOG:-session.log}
program=${TARVIK_PROGRAM:-tarvik}

# No terminal: tarvik prints plain lines, reads no keys, and ends by itself
# when the run cannot do its job. The port option makes a device that
# cannot be opened end it at once. The time limit ends a script without exit.
status=0
timeout "${TIMEOUT:-300}" "$program" "${PORT:-1}" "B(${BAUD:-9600})" "S($script)" \
  </dev/null >"$log" 2>&1 || status=$?
case "$status" in
  0)
    echo "ci-run: $script done, session in $log"
    exit 0 ;;
  2) what="its command line cannot be used" ;;
  3) what="the configuration cannot work (the device, BOOT, FLASH or the script)" ;;
  4) what="the board did not boot into its flash utilities" ;;
  5) what="a wait of the script timed out: the board did not answer as expected" ;;
  124) what="the session did not end within ${TIMEOUT:-300} s (a script without exit?)" ;;
  *) what="$program did not run (status $status)" ;;
esac
echo "ci-run: $what; the end of $log:" >&2
tail -n 12 "$log" >&2
exit 1
