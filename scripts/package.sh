#!/usr/bin/env bash
# Builds the Debian package, build-package/tarvik_<version>_<arch>.deb, and
# checks it on this machine: lintian finds no error and no warning in it; it
# installs, tarvik runs from PATH on the built-in board as a user would, its
# manual page reads, and it removes without leaving anything behind.
#
#   scripts/package.sh               build and check (needs root or sudo)
#   scripts/package.sh --build-only  only build the package and run lintian on it
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
case "${1:-}" in
  --build-only) build_only=1 ;;
  "") ;;
  *) echo "usage: scripts/package.sh [--build-only]" >&2; exit 2 ;;
esac

scripts/deps.sh package
dir=build-package
# The packaged program links the distribution's shared libraries.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTARVIK_TESTS=OFF -DTARVIK_STATIC=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/tarvik_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$PWD/$dir"/tarvik_*.deb)
echo "package: $deb"

as_root=()
work=$(mktemp -d /tmp/tarvik-deb-check.XXXXXX)
installed=0
finish() {
  if [ "$installed" = 1 ]; then "${as_root[@]}" dpkg --purge tarvik >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }
# Checks and sessions run as an ordinary user where possible.
as_user=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod a+rwx "$work"

# ---- lintian ---------------------------------------------------------------------
# No error and no warning. The informational tags that remain, by design:
#   binary-has-unneeded-section .comment  the compilers' version notes, a few
#       hundred bytes that the C runtime's own start files bring as well.
#   executable-in-usr-lib (experimental)  the program lives in a folder of its
#       own, /usr/lib/tarvik, beside the simulated board's BOOT and FLASH,
#       which it opens beside itself; /usr/bin/tarvik is a link to it.
cp "$deb" "$work/"
(cd "$work" && env HOME="$work" TMPDIR="$work" "${as_user[@]}" \
  lintian --display-info --display-experimental --pedantic --fail-on error,warning \
  "$work/$(basename "$deb")") >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log"; fail "lintian reports errors or warnings"; }
sed 's/^/  lintian: /' "$work/lintian.log"
ok "lintian: no error and no warning"
[ "$build_only" = 1 ] && exit 0

# ---- Install, run, remove ---------------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  else
    echo "package.sh: installing the package needs root or sudo (or use --build-only)" >&2
    exit 1
  fi
fi
if dpkg-query -W -f='${Status}' tarvik 2>/dev/null | grep -q 'install ok installed'; then
  echo "package.sh: tarvik is installed already; remove it first (dpkg -r tarvik)" >&2
  exit 1
fi
for path in /usr/bin/tarvik /usr/bin/tarvik-board /usr/lib/tarvik; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "package.sh: $path exists and is not the package's; not overwriting it" >&2
    exit 1
  fi
done

installed=1
"${as_root[@]}" dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 \
  || { cat "$work/dpkg-install.log"; fail "dpkg -i"; }
ok "dpkg -i $(basename "$deb")"

[ "$(command -v tarvik)" = /usr/bin/tarvik ] || fail "tarvik is on PATH as /usr/bin/tarvik"
[ "$(readlink -f /usr/bin/tarvik)" = /usr/lib/tarvik/tarvik ] || fail "/usr/bin/tarvik leads to /usr/lib/tarvik"
ok "tarvik and tarvik-board on PATH"
# Slim systems (container images) may tell dpkg to leave out manuals and docs.
left_out() { cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null | grep -q "^path-exclude=$1"; }
if left_out /usr/share/man; then
  echo "skipped: this system's dpkg leaves out manual pages"
elif ! command -v man >/dev/null; then
  [ -f /usr/share/man/man1/tarvik.1.gz ] || fail "the manual page is installed"
  echo "skipped: no man to read the manual page with"
else
  [ "$(man -w tarvik)" = /usr/share/man/man1/tarvik.1.gz ] || fail "man -w tarvik"
  [ "$(man -w tarvik-board)" = /usr/share/man/man1/tarvik-board.1.gz ] || fail "man -w tarvik-board"
  MANWIDTH=80 man tarvik 2>/dev/null | grep -q "THE PROGRAM'S FOLDER" || fail "man tarvik reads"
  ok "man tarvik reads"
fi
examples=/usr/share/doc/tarvik/examples
if left_out /usr/share/doc; then
  echo "skipped: this system's dpkg leaves out docs; the examples come from the source"
  examples=examples
fi

# A user's session: the examples copied to a folder of one's own, the
# built-in board, no terminal.
cp -r "$examples" "$work/examples"
chmod -R a+rwX "$work"
(
  cd "$work/examples"
  env HOME="$work" TARVIK_SIM_STATE="$work/sim.state" "${as_user[@]}" \
    timeout 120 ./ci-run.sh ask-and-capture.scr </dev/null
) >"$work/session.out" 2>&1 || { cat "$work/session.out" "$work/examples/session.log" 2>/dev/null; fail "the example session"; }
grep -q "Loading Flash-Utilities" "$work/examples/session.log" || fail "the board's files beside the program were loaded"
grep -q "put <text>" "$work/examples/help.txt" || fail "the answer was captured"
ok "the installed tarvik boots the built-in board and runs an example script${as_user:+ as an ordinary user}"

"${as_root[@]}" dpkg --purge tarvik >"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log"; fail "dpkg --purge"; }
installed=0
if dpkg-query -W -f='${Status}' tarvik 2>/dev/null | grep -q 'install ok installed'; then fail "tarvik is still installed"; fi
for path in /usr/bin/tarvik /usr/bin/tarvik-board /usr/lib/tarvik /usr/share/doc/tarvik \
            /usr/share/man/man1/tarvik.1.gz /usr/share/man/man1/tarvik-board.1.gz; do
  if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left after removal"; fi
done
ok "dpkg --purge removes every file"
echo "package checked: $deb"
