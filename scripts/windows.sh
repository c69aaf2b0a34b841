#!/usr/bin/env bash
# Cross-builds the Windows program and its unit tests with mingw-w64 (in
# build-windows) and runs the tests under wine, then the Windows program's
# end-to-end tests under wine against the Linux build's tarvik-board.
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
wineserver -p >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot -i >/dev/null 2>&1
# wine's COM1 is a link that the end-to-end tests point at their board's
# pty, set in wine's registry; wine reads its ports when its server starts.
export TARVIK_WINE_COM1="$PWD/$dir/wine-com1"
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$TARVIK_WINE_COM1" /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1
# Its services up before the tests start side by side: a test that was the
# first to start them now and then hung.
wineboot >/dev/null 2>&1
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WERROR=ON >/dev/null
cmake --build "$dir" -j"$(nproc)"
# The unit tests run on a virtual clock and give the same result every time;
# a test that fails is run once more, since now and then one of the many
# wine processes started side by side ends at once, before the test runs.
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" -E '^e2e_' --repeat until-pass:2
# The end-to-end tests under wine talk to the Linux build's tarvik-board.
if [ ! -x build/tarvik-board ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WERROR=ON >/dev/null
  cmake --build build --target tarvik-board -j"$(nproc)"
fi
export TARVIK_BOARD="$PWD/build/tarvik-board"
ctest --test-dir "$dir" --output-on-failure -j1 -R '^e2e_'
