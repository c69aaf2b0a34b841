#!/bin/bash
# tarvik against tarvik-board on a pty, in tmux: the first start loads the
# flash utilities with the spinner, the second finds them loaded; typed
# commands reach the utilities and their output is drawn.
set -euo pipefail
: "${TARVIK_BIN:?}"
command -v tmux > /dev/null || { echo "tmux is needed"; exit 1; }
work=$(mktemp -d)
session="tarvik-board-e2e-$$"
board_pid=
cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$TARVIK_BIN/tarvik-board" --state "$work/state" --log "$work/log" --path-file "$work/path" > /dev/null &
board_pid=$!
for _ in $(seq 100); do [ -s "$work/path" ] && break; sleep 0.05; done
pty=$(cat "$work/path")

screen() { tmux capture-pane -p -t "$session"; }
wait_for() {  # text, seconds
  for _ in $(seq $(( $2 * 10 ))); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "not on the screen: $1"; screen; exit 1
}
# One key at a time, as a person types.
type_line() {
  local text=$1 i
  for (( i = 0; i < ${#text}; i++ )); do
    tmux send-keys -t "$session" -l -- "${text:i:1}"
    sleep 0.05
  done
  tmux send-keys -t "$session" Enter
}
run_tarvik() {
  tmux new-session -d -s "$session" -x 90 -y 30 \
    "env TARVIK_COM1=$pty TARVIK_SIM_STATE=$work/unused $TARVIK_BIN/tarvik 1 'BAUDRATE(57600)'; sleep 60"
}

run_tarvik
wait_for "TARVIK SIM FLASH UTILITIES 1.0" 20
screen | grep -qF "Loading Flash-Utilities:" || { echo "the first start did not load"; screen; exit 1; }
type_line "write from the keyboard"
wait_for "WRITTEN: LINE 1, 17 BYTES" 5
type_line "read"
wait_for "END OF FLASH (1 LINES)" 5
type_line "keys"
wait_for "PRESS KEYS, ESC ENDS" 5
tmux send-keys -t "$session" -l "A"
wait_for "KEY 41" 5
tmux send-keys -t "$session" Escape
wait_for "END OF KEYS" 5
tmux kill-session -t "$session"

# The pty was closed: the board reset and kept its memory.
sleep 0.3
run_tarvik
wait_for "TARVIK SIM FLASH UTILITIES 1.0" 20
if screen | grep -qF "Loading Flash-Utilities:"; then echo "the second start loaded again"; screen; exit 1; fi
type_line "read"
wait_for "from the keyboard" 5
tmux kill-session -t "$session"

kill -TERM "$board_pid"
wait "$board_pid"
board_pid=
echo "board_tarvik: ok"
