#!/bin/sh
# Runs a tarvik script unattended, as a CI job does, and fails the job when
# the session went wrong: tarvik's exit status (2 for a command line it
# cannot use, 3 for a COM line it cannot open) and what it printed.
#
#   ci-run.sh SCRIPT [EXPECTED-TEXT]
#
# Environment: TARVIK_COM1 (the board's device; unset: the built-in board),
# TARVIK_PROGRAM (the program to start: a board folder's link; tarvik),
# BAUD (default 9600), LOG (default session.log), TIMEOUT (seconds, 300).
set -eu
script=${1:?usage: ci-run.sh SCRIPT [EXPECTED-TEXT]}
expected=${2:-}
log=${LOG:-session.log}

if [ ! -f "$script" ]; then
  echo "ci-run: no script $script" >&2
  exit 2
fi

# No terminal: tarvik prints plain lines and reads no keys. The time limit
# ends a session whose script never reaches its exit line.
status=0
timeout "${TIMEOUT:-300}" "${TARVIK_PROGRAM:-tarvik}" "B(${BAUD:-9600})" "S($script)" \
  </dev/null >"$log" 2>&1 || status=$?
if [ "$status" -eq 124 ]; then
  echo "ci-run: the session did not end within ${TIMEOUT:-300} s" >&2
  exit 1
fi
case "$status" in
  0) ;;
  2 | 3)
    what="its command line cannot be used"
    [ "$status" -eq 3 ] && what="its COM line cannot be opened"
    echo "ci-run: ${TARVIK_PROGRAM:-tarvik} ended with status $status: $what:" >&2
    tail -n 5 "$log" >&2
    exit 1 ;;
  *)
    echo "ci-run: ${TARVIK_PROGRAM:-tarvik} did not run (status $status):" >&2
    tail -n 5 "$log" >&2
    exit 1 ;;
esac
if grep -q '^tarvik: ' "$log"; then
  echo "ci-run: the serial device is not usable:" >&2
  grep '^tarvik: ' "$log" >&2
  exit 1
fi
if grep -q '++++' "$log"; then
  echo "ci-run: tarvik reported an error:" >&2
  grep '++++' "$log" >&2
  exit 1
fi
if [ -n "$expected" ] && ! grep -qF -- "$expected" "$log"; then
  echo "ci-run: \"$expected\" is not in $log" >&2
  exit 1
fi
echo "ci-run: $script done, session in $log"
