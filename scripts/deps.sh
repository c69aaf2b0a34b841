#!/usr/bin/env bash
# Installs the Debian packages that are missing (once), without the ones
# they only recommend, and without asking anything.
#
#   scripts/deps.sh build    # what building the program needs (scripts/try.sh)
#   scripts/deps.sh package  # that and what the Debian package needs (scripts/package.sh)
#   scripts/deps.sh          # that and what the tests, fuzzers and benchmarks need
#   scripts/deps.sh windows  # that and the Windows cross build and wine (scripts/windows.sh)
#
# Debian's ser2net package starts ser2net.service with its default ports
# (localhost 2000, 2001, 3000, 3001 for /dev/ttyS0 and ttyS1); the tests run
# a ser2net of their own in the foreground. When this script installs
# ser2net it stops and disables that service again, and says so.
set -euo pipefail
build_packages=(g++ cmake make pkg-config libncurses-dev)
# The end-to-end tests are Python; file, man and tmux are what they look
# at the program with; ser2net exports the simulated board on loopback;
# socat makes the virtual cables that ptys are taken as; libvterm is the
# terminal the display's unit tests read its output with.
test_packages=(python3 file man-db libgtest-dev libgmock-dev tmux valgrind clang libclang-rt-dev
               libbenchmark-dev ser2net socat libvterm-dev)
# dpkg-shlibdeps computes the package's Depends; lintian checks the package.
package_packages=(dpkg-dev lintian)
packages=("${build_packages[@]}")
case "${1:-all}" in
  build) ;;
  package) packages+=("${package_packages[@]}") ;;
  all) packages+=("${test_packages[@]}") ;;
  windows) packages+=("${test_packages[@]}" mingw-w64 googletest wine wine64 zip unzip) ;;
  *) echo "usage: scripts/deps.sh [build|package|windows]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
# env passes the variable through sudo, which resets the environment.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
for p in "${missing[@]}"; do
  if [ "$p" = ser2net ] && command -v systemctl >/dev/null; then
    "${as_root[@]}" systemctl disable --now ser2net.service >/dev/null 2>&1 || true
    echo "deps.sh: stopped and disabled ser2net.service, which the ser2net package starts;" \
      "the tests run their own (sudo systemctl enable --now ser2net.service starts it for a lab)" >&2
  fi
done
