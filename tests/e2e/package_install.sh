#!/usr/bin/env bash
# What `cmake --install` and the Debian package put in place, and that it
# works where it lands: the program in a folder of its own with the built-in
# board's BOOT and FLASH, a link on PATH, the manual pages, the examples; a
# link or a copy in a board's folder uses that folder's BOOT and FLASH.
set -euo pipefail
[ -x "$TARVIK_BIN/tarvik" ] || { echo "SKIP: tarvik not built"; exit 0; }

work=$(mktemp -d /tmp/tarvik-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
unset TARVIK TARVIK_COM1 TARVIK_COM2 TARVIK_COM3 TARVIK_COM4
export TARVIK_SIM_STATE="$work/sim.state"

fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; }
has() { grep -qF -- "$2" "$1" || { echo "--- $1:"; cat "$1"; fail "$1 lacks: $2"; }; }
lacks() { ! grep -qF -- "$2" "$1" || { echo "--- $1:"; cat "$1"; fail "$1 has: $2"; }; }

# session FOLDER OUT COMMAND...: the program run from FOLDER without a
# terminal, leaving through a one-line script, with the status $want (0).
session() {
  local folder=$1 out=$2
  shift 2
  printf '5:exit\n' >"$folder/leave.scr"
  local status=0
  (cd "$folder" && timeout 60 "$@" 'S(leave.scr)' </dev/null >"$out" 2>&1) || status=$?
  [ "$status" -eq "${want:-0}" ] || { cat "$out"; fail "$* in $folder: status $status"; }
}

# check_tree ROOT: the installed layout under ROOT (a prefix of /usr) and a
# run on the built-in board through PATH.
check_tree() {
  local root=$1 what=$2
  [ -L "$root/usr/bin/tarvik" ] || fail "$what: bin/tarvik is a link"
  [ "$(readlink "$root/usr/bin/tarvik")" = "../lib/tarvik/tarvik" ] || fail "$what: the link is relative"
  [ -x "$root/usr/lib/tarvik/tarvik" ] && [ -x "$root/usr/bin/tarvik-board" ] || fail "$what: the programs"
  for f in BOOT FLASH FLASH.HEX; do
    [ -f "$root/usr/lib/tarvik/$f" ] || fail "$what: lib/tarvik/$f"
  done
  for page in tarvik tarvik-board; do
    ls "$root/usr/share/man/man1/$page.1"* >/dev/null 2>&1 || fail "$what: the manual page $page.1"
  done
  [ -x "$root/usr/share/doc/tarvik/examples/ci-run.sh" ] || fail "$what: examples/ci-run.sh runs"
  [ -f "$root/usr/share/doc/tarvik/examples/download.scr" ] || fail "$what: examples/download.scr"
  grep -q "^License: Expat" "$root/usr/share/doc/tarvik/copyright" || fail "$what: the copyright file names the licence"
  ls "$root/usr/share/doc/tarvik/changelog"* >/dev/null 2>&1 || fail "$what: the changelog"
  ok "$what: programs, board files, manual pages, examples, licence and changelog in place"

  local here="$work/$what-run"
  mkdir -p "$here"
  rm -f "$TARVIK_SIM_STATE"
  PATH="$root/usr/bin:$PATH" session "$here" "$here/out" tarvik
  has "$here/out" "Loading Flash-Utilities:"
  has "$here/out" "TARVIK SIM FLASH UTILITIES 1.0"
  lacks "$here/out" "++++"
  ok "$what: tarvik on PATH boots the built-in board from the files beside the program"
}

# ---- cmake --install --------------------------------------------------------------
root="$work/root"
DESTDIR="$root" cmake --install "$TARVIK_BIN" --prefix /usr >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "cmake --install"; }
check_tree "$root" installed

# ---- The manual pages read without complaint ------------------------------------
if command -v man >/dev/null; then
  for page in tarvik tarvik-board; do
    file=$(ls "$root/usr/share/man/man1/$page.1"*)
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" >"$work/$page.txt" 2>"$work/$page.err" \
      || fail "man $page"
    [ ! -s "$work/$page.err" ] || { cat "$work/$page.err"; fail "man $page warns"; }
  done
  has "$work/tarvik.txt" "EXIT STATUS"
  has "$work/tarvik.txt" "TARVIK_COM1"
  [ "$(MANPATH="$root/usr/share/man" man -w tarvik)" = "$(ls "$root/usr/share/man/man1/tarvik.1"*)" ] \
    || fail "man finds tarvik under the prefix"
  ok "the manual pages render without warnings and man finds them"
fi

# ---- A board's folder -----------------------------------------------------------
installed="$root/usr/bin/tarvik"
board="$work/boards/rev 2"   # a blank in the path, as folders have
mkdir -p "$board"
ln -s "$installed" "$board/tarvik"
want=3 session "$board" "$work/no-boot.out" ./tarvik
has "$work/no-boot.out" "++++ FILE: $board/BOOT"
ok "a link in a board's folder looks for BOOT there, not beside the program"

cp "$root/usr/lib/tarvik/BOOT" "$board/"
want=3 session "$board" "$work/no-flash.out" ./tarvik
lacks "$work/no-flash.out" "++++ FILE: $board/BOOT"
has "$work/no-flash.out" "++++ FILE: $board/FLASH"
has "$work/no-flash.out" "++++ TARVIK_CONSOLE ERROR : FILE NOT FOUND"
lacks "$work/no-flash.out" "TARVIK SIM FLASH UTILITIES"
ok "with BOOT but no FLASH there, the boot stops at FLASH"

cp "$root/usr/lib/tarvik/FLASH" "$board/"
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere"
session "$elsewhere" "$work/by-path.out" "$board/tarvik"
has "$work/by-path.out" "TARVIK SIM FLASH UTILITIES 1.0"
lacks "$work/by-path.out" "++++"
ok "started by the link's full path from another folder, the board's folder counts"

rm "$board/BOOT"
PATH="$root/usr/bin:$PATH" session "$board" "$work/bare.out" tarvik
has "$work/bare.out" "TARVIK SIM FLASH UTILITIES 1.0"
lacks "$work/bare.out" "++++"
ok "a bare tarvik from the board's folder uses the installed folder"

copy="$work/boards/copy"
mkdir -p "$copy"
cp "$root/usr/lib/tarvik/tarvik" "$copy/tarvik"
want=3 session "$copy" "$work/copy.out" ./tarvik
has "$work/copy.out" "++++ FILE: $copy/BOOT"
ok "a copy of the program uses its own folder too"

# ---- The Debian package ---------------------------------------------------------
if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: no cpack or dpkg-deb for the package"
  echo "all passed"
  exit 0
fi
[ -f "$TARVIK_BIN/CPackConfig.cmake" ] || fail "the build has no CPack configuration"
(cd "$work" && cpack --config "$TARVIK_BIN/CPackConfig.cmake" -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/tarvik_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = tarvik ] || fail "the package is called tarvik"
# Depends follows what the program links: the shared terminfo library, or
# nothing of it for a static program (TARVIK_STATIC); never ncursesw, which
# the program does without.
if file -L "$TARVIK_BIN/tarvik" | grep -q "static"; then
  ! dpkg-deb -f "$deb" Depends | grep -q libtinfo6 || fail "a static program's package needs no terminfo library"
else
  dpkg-deb -f "$deb" Depends | grep -q libtinfo6 || fail "the package depends on the terminfo library"
fi
! dpkg-deb -f "$deb" Depends | grep -q libncursesw6 || fail "the package does not depend on ncursesw"
dpkg-deb -c "$deb" >"$work/contents"
has "$work/contents" "./usr/bin/tarvik -> ../lib/tarvik/tarvik"
has "$work/contents" "./usr/lib/tarvik/BOOT"
has "$work/contents" "./usr/share/man/man1/tarvik.1"
lacks "$work/contents" "test_"
debroot="$work/debroot"
dpkg-deb -x "$deb" "$debroot"
check_tree "$debroot" package
echo "all passed"
