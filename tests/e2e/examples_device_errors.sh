#!/usr/bin/env bash
# The troubleshooting messages the README and the manual show for a serial
# device that cannot be used: each names the port, the path and the reason,
# on standard error without a terminal and on the status line with one.
set -euo pipefail
tarvik="$TARVIK_BIN/tarvik"
board="$TARVIK_BIN/tarvik-board"
[ -x "$tarvik" ] && [ -x "$board" ] || { echo "SKIP: binaries not built"; exit 0; }

work=$(mktemp -d /tmp/tarvik-device-errors.XXXXXX)
pids=()
tmux_socket="tarvik-device-errors-$$"
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
unset TARVIK TARVIK_COM1 TARVIK_COM2 TARVIK_COM3 TARVIK_COM4
export TARVIK_SIM_STATE="$work/sim.state"

fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; }
has() { grep -qF -- "$2" "$1" || { echo "--- $1:"; cat "$1"; fail "$1 lacks: $2"; }; }

# brief OUT [ENV...] -- ARGS...: the program without a terminal for a moment,
# then SIGTERM; stdout and stderr in OUT. It ends with status 0, or with
# $brief_status where a start error, or a port without a line, ends it first.
brief() {
  local out=$1
  shift
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  env "${envs[@]}" "$tarvik" "$@" </dev/null >"$out" 2>&1 &
  local pid=$!
  sleep 1.5
  kill -TERM "$pid" 2>/dev/null || true
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq "${brief_status:-0}" ] || { cat "$out"; fail "exit status $status"; }
}

# start_board NAME: a board on a pty, ended with the test; its path in $pty.
# (Not in a command substitution, which would keep the pid from the list.)
start_board() {
  local out="$work/board.$1"
  "$board" --state "$work/board.$1.state" >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do [ "$(wc -l <"$out")" -ge 1 ] && break; sleep 0.1; done
  pty=$(head -n 1 "$out")
}

# ---- Not found ------------------------------------------------------------------
missing="$work/ttyUSB9"
brief_status=3 brief "$work/missing.out" TARVIK_COM1="$missing" --
has "$work/missing.out" "tarvik: COM1 $missing: not found"
has "$work/missing.out" "USING COM1: AT 9600 BAUD"
ok "a missing device is named with 'not found'; the run cannot work and ends with status 3"

status=0
TARVIK_COM1="$missing" timeout 10 "$tarvik" 1 </dev/null >"$work/missing1.out" 2>&1 || status=$?
[ "$status" -eq 3 ] || fail "with the port option the program ends at once with the line's status 3 ($status)"
has "$work/missing1.out" "++++ ERROR: ILLEGAL OR UNINSTALLED COM LINE"
has "$work/missing1.out" "tarvik: COM1 $missing: not found"
ok "with the port option given, the program ends with ILLEGAL OR UNINSTALLED COM LINE"

brief_status=3 brief "$work/com2.out" TARVIK_COM2="$work/ttyACM3" -- 2
has "$work/com2.out" "tarvik: COM2 $work/ttyACM3: not found"
ok "the same for COM2"

# ---- Permission denied ------------------------------------------------------------
start_board denied
[ -c "$pty" ] || fail "tarvik-board gave no pty"
denied_run=()
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv >/dev/null; then
    chmod 600 "$pty"
    denied_run=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
else
  chmod 000 "$pty"
  denied_run=(env)
fi
if [ ${#denied_run[@]} -gt 0 ]; then
  chmod 755 "$work"
  TARVIK_COM1="$pty" timeout 10 "${denied_run[@]}" "$tarvik" 1 </dev/null >"$work/denied.out" 2>&1 || true
  has "$work/denied.out" "tarvik: COM1 $pty: permission denied: only root may open it"
  has "$work/denied.out" "++++ ERROR: ILLEGAL OR UNINSTALLED COM LINE"
  ok "a device that no group may open says that only root may"
  if [ "$(id -u)" -eq 0 ] && getent group dialout >/dev/null; then
    chgrp dialout "$pty" && chmod 660 "$pty"
    TARVIK_COM1="$pty" timeout 10 "${denied_run[@]}" "$tarvik" 1 </dev/null >"$work/denied.out" 2>&1 || true
    has "$work/denied.out" "tarvik: COM1 $pty: permission denied: sudo usermod -aG dialout \$USER; log in again"
    ok "a device of the dialout group names it and how to join it"
  fi
else
  echo "SKIP: no way to lose the permission here"
fi
chmod 600 "$pty" 2>/dev/null || true

# ---- Busy -------------------------------------------------------------------------
start_board busy
TARVIK_COM1="$pty" "$tarvik" </dev/null >"$work/first.out" 2>&1 &
first=$!
pids+=("$first")
for _ in $(seq 200); do grep -q "USING COM1" "$work/first.out" 2>/dev/null && break; sleep 0.1; done
brief_status=3 brief "$work/busy.out" TARVIK_COM1="$pty" --
has "$work/busy.out" "tarvik: COM1 $pty: busy: in use by pid $first (tarvik)"
kill -TERM "$first"
wait "$first" || true
ok "a device in use names the program that holds it"

# ---- The status line in a terminal -------------------------------------------------
if command -v tmux >/dev/null; then
  tmux -L "$tmux_socket" -f /dev/null new-session -d -s t -x 100 -y 30 \
    "env LANG=C.UTF-8 TARVIK_SIM_STATE=$work/sim.state TARVIK_COM1=$missing $tarvik 2>$work/tmux.err; sleep 30"
  shown=""
  for _ in $(seq 50); do
    shown=$(tmux -L "$tmux_socket" capture-pane -p -t t)
    grep -qF "COM1 not found  $missing" <<<"$shown" && break
    sleep 0.1
  done
  grep -qF "COM1 not found  $missing" <<<"$shown" || { echo "$shown"; fail "the status line names the missing device"; }
  # An F1 typed while the boot still prints is kept for the terminal.
  tmux -L "$tmux_socket" send-keys -t t F1
  for _ in $(seq 100); do
    tmux -L "$tmux_socket" capture-pane -p -t t | grep -q "EXIT TARVIK (Y/N)" && break
    sleep 0.1
  done
  tmux -L "$tmux_socket" send-keys -t t y
  for _ in $(seq 50); do [ -s "$work/tmux.err" ] && break; sleep 0.1; done
  has "$work/tmux.err" "tarvik: COM1 $missing: not found"
  ok "in a terminal the status line names the device, and it is said again on leaving"
else
  echo "SKIP: no tmux for the status line"
fi
echo "all passed"
