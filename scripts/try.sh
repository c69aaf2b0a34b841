#!/usr/bin/env bash
# Builds the program and runs it against the built-in simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
# Only the program: the tests need packages the try-out does not install.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tarvik
exec ./build/tarvik "$@"
