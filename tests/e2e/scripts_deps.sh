#!/usr/bin/env bash
# What the try-out and the test command install: scripts/try.sh installs
# only what building the program needs, scripts/deps.sh without an argument
# (the test command's) the rest too, and no package is pinned to one
# release's version. As root and as a normal user (through sudo, which
# passes on none of the caller's environment) apt-get asks nothing and
# brings no recommended packages, and the ser2net service that Debian's
# package starts is stopped and disabled again. Run in a copy of the
# scripts with apt-get, dpkg-query, sudo, id, systemctl and cmake standing
# in, so nothing is installed or built.
set -euo pipefail
work=$(mktemp -d /tmp/tarvik-deps.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; }

mkdir -p "$work/tree/scripts" "$work/tree/build" "$work/bin"
cp "$TARVIK_SRC/scripts/try.sh" "$TARVIK_SRC/scripts/deps.sh" "$work/tree/scripts/"
printf '#!/bin/sh\necho "the program ran: $*"\n' >"$work/tree/build/tarvik"
# Nothing is installed; every package asked for is noted, and how apt-get
# was asked (its options and DEBIAN_FRONTEND).
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
cat >"$work/bin/apt-get" <<STUB
#!/bin/sh
[ "\$1" = install ] || exit 0
shift
echo "DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-} \$*" >>"$work/apt-calls"
for a in "\$@"; do case "\$a" in -*) ;; *) printf '%s ' "\$a" >>"$work/installed" ;; esac; done
echo >>"$work/installed"
STUB
printf '#!/bin/sh\necho sudo >>"%s/sudo"\nexec env -i PATH="$PATH" "$@"\n' "$work" >"$work/bin/sudo"
printf '#!/bin/sh\necho "$@" >>"%s/systemctl"\n' "$work" >"$work/bin/systemctl"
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

# asked_well WHO: every install asked nothing and left recommended packages out.
asked_well() {
  while read -r call; do
    case "$call" in
      "DEBIAN_FRONTEND=noninteractive "*--no-install-recommends*) ;;
      *) fail "$1: apt-get may ask or brings recommended packages: $call" ;;
    esac
  done <"$work/apt-calls"
}

rm -f "$work/installed" "$work/apt-calls"
"$work/tree/scripts/deps.sh" 2>"$work/deps.err"
all_packages=$(cat "$work/installed")
for need in $try_packages python3 libgtest-dev libgmock-dev valgrind clang libbenchmark-dev tmux ser2net; do
  grep -qw -- "$need" <<<"$all_packages" || fail "the test command's deps.sh does not install $need"
done
ok "the test command installs the rest"
asked_well root
grep -q "disable --now ser2net.service" "$work/systemctl" || fail "the ser2net service is left running"
grep -q "stopped and disabled ser2net.service" "$work/deps.err" || fail "deps.sh does not say it stopped ser2net"
ok "as root: nothing asked, nothing recommended, ser2net.service stopped and disabled, and said so"

printf '#!/bin/sh\n[ "$1" = -u ] && echo 1000 && exit 0\nexec /usr/bin/id "$@"\n' >"$work/bin/id"
chmod +x "$work/bin/id"
rm -f "$work/installed" "$work/apt-calls" "$work/systemctl"
"$work/tree/scripts/deps.sh" 2>/dev/null
[ -s "$work/sudo" ] || fail "a normal user's deps.sh does not use sudo"
asked_well "through sudo"
grep -q "disable --now ser2net.service" "$work/systemctl" || fail "a normal user's deps.sh leaves ser2net running"
ok "as a normal user: through sudo, and still nothing asked"

for p in $all_packages; do
  if [[ "$p" =~ -[0-9]+(\.[0-9]+)*(-dev)?$ ]]; then fail "$p is pinned to one release's version"; fi
done
ok "no package name is pinned to a version"
