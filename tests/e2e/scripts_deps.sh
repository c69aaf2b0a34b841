#!/usr/bin/env bash
# What the try-out and the test command install: scripts/try.sh installs
# only what building the program needs, scripts/deps.sh without an argument
# (the test command's) the rest too, and no package is pinned to one
# release's version. Run in a copy of the scripts with apt-get, dpkg-query,
# sudo and cmake standing in, so nothing is installed or built.
set -euo pipefail
work=$(mktemp -d /tmp/tarvik-deps.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; }

mkdir -p "$work/tree/scripts" "$work/tree/build" "$work/bin"
cp "$TARVIK_SRC/scripts/try.sh" "$TARVIK_SRC/scripts/deps.sh" "$work/tree/scripts/"
printf '#!/bin/sh\necho "the program ran: $*"\n' >"$work/tree/build/tarvik"
# Nothing is installed; every package asked for is noted.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\n[ "$1" = install ] && shift 3 && echo "$@" >>"%s/installed"\nexit 0\n' "$work" >"$work/bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
printf '#!/bin/sh\necho "$@" >>"%s/cmake"\n' "$work" >"$work/bin/cmake"
chmod +x "$work"/bin/* "$work/tree/build/tarvik"
export PATH="$work/bin:$PATH"

out=$("$work/tree/scripts/try.sh" 'B(57600)')
[ "$out" = "the program ran: B(57600)" ] || fail "try.sh does not start the program: $out"
try_packages=$(cat "$work/installed")
for build_need in g++ cmake make pkg-config libncurses-dev; do
  grep -qw -- "$build_need" <<<"$try_packages" || fail "try.sh does not install $build_need"
done
for test_need in libgtest-dev libgmock-dev valgrind clang libbenchmark-dev tmux; do
  grep -qw -- "$test_need" <<<"$try_packages" && fail "try.sh installs $test_need, which only the tests need"
done
grep -q -- '-DTARVIK_TESTS=OFF' "$work/cmake" || fail "try.sh configures the tests, which need packages it does not install"
ok "try.sh installs what building the program needs and nothing more"

rm -f "$work/installed"
"$work/tree/scripts/deps.sh"
all_packages=$(cat "$work/installed")
for need in $try_packages libgtest-dev libgmock-dev valgrind clang libbenchmark-dev tmux ser2net; do
  grep -qw -- "$need" <<<"$all_packages" || fail "the test command's deps.sh does not install $need"
done
ok "the test command installs the rest"

for p in $all_packages; do
  if [[ "$p" =~ -[0-9]+(\.[0-9]+)*(-dev)?$ ]]; then fail "$p is pinned to one release's version"; fi
done
ok "no package name is pinned to a version"
