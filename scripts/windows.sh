#!/usr/bin/env bash
# Cross-builds the Windows program and its unit tests with mingw-w64 (in
# build-windows) and runs the tests under wine, then the Windows program's
# end-to-end tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
dir=build-windows
# A wine of its own in the build folder, without the .NET and browser
# components it would offer to fetch. Its server is started first and kept
# running for the whole run, so that no test pays for its start; the first
# start of wine makes the prefix (slow). Ended at the end.
export WINEPREFIX="$PWD/$dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true  # one left by a run that was cut short
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WERROR=ON >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" -E '^e2e_'
if ctest --test-dir "$dir" -N -R '^e2e_' | grep -q 'Total Tests: [1-9]'; then
  ctest --test-dir "$dir" --output-on-failure -j2 -R '^e2e_'
fi
