#!/usr/bin/env bash
# Installs the Debian packages that are missing (once).
#
#   scripts/deps.sh build    # what building the program needs (scripts/try.sh)
#   scripts/deps.sh package  # that and what the Debian package needs (scripts/package.sh)
#   scripts/deps.sh          # that and what the tests, fuzzers and benchmarks need
#   scripts/deps.sh windows  # that and the Windows cross build and wine (scripts/windows.sh)
set -euo pipefail
build_packages=(g++ cmake make pkg-config libncurses-dev)
test_packages=(file libgtest-dev libgmock-dev tmux valgrind clang libclang-rt-dev libbenchmark-dev
               ser2net)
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
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
