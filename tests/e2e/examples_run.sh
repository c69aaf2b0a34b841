#!/usr/bin/env bash
# The scripts under examples/ run as the manual and the README show them:
# with the real binary and no terminal, on the built-in board and on the
# board that tarvik-board serves on a pty; the CI wrapper passes a good run
# and fails a bad one.
set -euo pipefail
tarvik="$TARVIK_BIN/tarvik"
board="$TARVIK_BIN/tarvik-board"
[ -x "$tarvik" ] && [ -x "$board" ] || { echo "SKIP: binaries not built"; exit 0; }

work=$(mktemp -d /tmp/tarvik-examples.XXXXXX)
board_pid=""
cleanup() {
  if [ -n "$board_pid" ]; then
    kill "$board_pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$board_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$board_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
unset TARVIK TARVIK_COM1 TARVIK_COM2 TARVIK_COM3 TARVIK_COM4
export TARVIK_SIM_STATE="$work/sim.state"

fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; }
# has FILE TEXT: the file holds the text (fixed string).
has() { grep -qF -- "$2" "$1" || { echo "--- $1:"; cat "$1"; fail "$1 lacks: $2"; }; }

# run FOLDER NAME [ARGS...]: one example as the user runs it, from a copy
# of examples/, with a time limit; the output in FOLDER/NAME.out.
run() {
  local folder=$1 name=$2
  shift 2
  local status=0
  (cd "$folder" && timeout 60 "$tarvik" "$@" "S($name.scr)" </dev/null >"$name.out" 2>&1) || status=$?
  [ "$status" -eq 0 ] || { cat "$folder/$name.out"; fail "$name: status $status"; }
}

fresh_copy() { rm -rf "$1" && cp -r "$TARVIK_SRC/examples" "$1"; }

# ---- The built-in board (no TARVIK_COMn set) ----------------------------------
sim="$work/sim"
fresh_copy "$sim"
run "$sim" boot-and-exit
has "$sim/boot-and-exit.out" "USING COM1: AT 9600 BAUD"
has "$sim/boot-and-exit.out" "Loading Flash-Utilities:"
has "$sim/boot-and-exit.out" "TARVIK SIM FLASH UTILITIES 1.0"
ok "boot-and-exit boots the built-in board, loads its utilities and leaves"

run "$sim" ask-and-capture
grep -q "Loading Flash-Utilities" "$sim/ask-and-capture.out" && fail "the second run loaded the utilities again"
has "$sim/help.txt" "put <text>      the same as write"
has "$sim/help.txt" "mem <addr> [n]  show target memory"
head -c 6 "$sim/help.txt" | od -c | grep -q 'h   e   l   p  \\r' || fail "help.txt starts with the echoed command"
grep -q $'\r$' "$sim/help.txt" || fail "help.txt has DOS line ends"
ok "ask-and-capture keeps the answer to help in help.txt, once the board kept its utilities"

run "$sim" download
has "$sim/flash.txt" "FLASH: 1 LINES, 17 OF 65536 BYTES USED"
has "$sim/flash.txt" "HELLO FROM A FILE"
has "$sim/download.out" "WRITTEN: LINE 1, 17 BYTES"
ok "download sends greeting.txt into the board's flash and captures the listing"

# ---- The board on a pty, named by TARVIK_COM1 ---------------------------------
"$board" --state "$work/pty.state" >"$work/board.out" 2>&1 &
board_pid=$!
# Its first line, once whole (a loaded machine may take a while to start it).
for _ in $(seq 200); do [ "$(wc -l <"$work/board.out")" -ge 1 ] && break; sleep 0.1; done
pty=$(head -n 1 "$work/board.out")
[ -c "$pty" ] || fail "tarvik-board printed no pty: $(cat "$work/board.out")"
pty_copy="$work/pty"
fresh_copy "$pty_copy"
TARVIK_COM1="$pty" run "$pty_copy" download "B(57600)"
has "$pty_copy/download.out" "USING COM1: AT 57600 BAUD"
has "$pty_copy/flash.txt" "HELLO FROM A FILE"
TARVIK_COM1="$pty" run "$pty_copy" ask-and-capture
has "$pty_copy/help.txt" "flood <n>       send n bytes of numbered lines"
ok "the same scripts drive the board on $pty"

# ---- The CI wrapper -------------------------------------------------------------
ci="$work/ci"
fresh_copy "$ci"
(cd "$ci" && TARVIK_PROGRAM="$tarvik" ./ci-run.sh ci-check.scr >ci.out 2>&1) \
  || { cat "$ci/ci.out"; fail "ci-run.sh fails a good session"; }
has "$ci/session.log" "TARVIK SIM FLASH UTILITIES 1.0"
ok "ci-run.sh passes a good session and keeps its log"

printf '5:dnld missing.txt\n5:exit\n' >"$ci/missing.scr"
status=0
(cd "$ci" && TARVIK_PROGRAM="$tarvik" ./ci-run.sh missing.scr >ci.out 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "ci-run.sh passes a session with an error ($status)"
has "$ci/ci.out" "FILE NOT FOUND"
status=0
(cd "$ci" && TARVIK_PROGRAM="$tarvik" TARVIK_COM1="$work/ttyUSB7" ./ci-run.sh ci-check.scr >ci.out 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "ci-run.sh passes a session without its device ($status)"
has "$ci/ci.out" "COM1 $work/ttyUSB7: not found"
status=0
(cd "$ci" && PATH=/usr/bin:/bin TARVIK_PROGRAM="$work/no-such-program" ./ci-run.sh ci-check.scr >ci.out 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "ci-run.sh passes when the program does not run ($status)"
has "$ci/ci.out" "did not run (status 127)"
ok "ci-run.sh fails a session with an error, without its device, or without the program"
echo "all passed"
