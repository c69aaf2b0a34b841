#!/usr/bin/env bash
# Builds everything and runs every test. With SANITIZE=1: the address and
# undefined-behaviour sanitizer build, in build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WERROR=ON -DTARVIK_TESTS=ON)
if [ "${SANITIZE:-0}" = 1 ]; then
  dir=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DTARVIK_SANITIZE=ON -DTARVIK_WERROR=ON -DTARVIK_TESTS=ON)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
# The unit tests run all at once; the end-to-end tests run the real program
# against the clock and the host's terminals, so only a few run side by side.
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" -E '^e2e_'
ctest --test-dir "$dir" --output-on-failure -j3 -R '^e2e_'
