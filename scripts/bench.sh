#!/usr/bin/env bash
# The benchmarks, side by side with the programs users would pick instead.
#
#   scripts/bench.sh emulator   screen emulator throughput beside libvterm
#   scripts/bench.sh flood      a 20 MiB flood in tmux beside picocom, tio, minicom
#   scripts/bench.sh memory     peak and flood-time memory, shared and static, beside picocom
#   scripts/bench.sh idle       idle CPU and wake-ups beside picocom and tio
#   scripts/bench.sh keys       key to wire, 1000 keys at a typist's pace beside picocom and tio, the
#                               programs running together on one processor, typed to in turn
#   scripts/bench.sh first      the first screen on a pty serial line beside picocom and tio
#   scripts/bench.sh flash      a 64 KiB FLASH load at 57600 baud beside its wire time
#   scripts/bench.sh network    the same load through ser2net on loopback beside a local pty
#   scripts/bench.sh all        every one of them, then the tables
#
# Results go to build-bench/results/*.json; bench/report.py turns them into
# the tables of bench/README.md. Installs the peers from Debian's packages.
# BENCH_ROWS=24 or 25 runs the terminal benchmarks in a pane of that many
# rows instead of 26 (results in build-bench/results-80xROWS).
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-all}"
build="${TARVIK_BENCH_BUILD:-build-bench}"
results="$build/results${BENCH_ROWS:+-80x$BENCH_ROWS}"

scripts/deps.sh
peers=(picocom tio minicom libvterm-dev python3 tmux ser2net)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

# The program as the package links it (the shared libraries); the memory
# benchmark also runs it linked statically.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WERROR=ON -DTARVIK_STATIC=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarvik tarvik-board emulator_compare receive_path_bench flash_load
mkdir -p "$results"
export TARVIK_BIN="$PWD/$build"
export TARVIK_STATIC_BIN="$PWD/$build-static"

run_emulator() {
  "$build/bench/emulator_compare" --benchmark_filter='Program|Vterm|BM_Echo' \
    --benchmark_repetitions=9 --benchmark_min_time=0.2 --benchmark_format=json \
    --benchmark_out="$results/emulator.json" --benchmark_out_format=json >/dev/null
  "$build/bench/receive_path_bench" --benchmark_repetitions=5 --benchmark_min_time=0.3 \
    --benchmark_format=json --benchmark_out="$results/receive_path.json" \
    --benchmark_out_format=json >/dev/null
}
# tarvik and picocom take turns for three rounds (each figure the median);
# tio and minicom, many times slower under a flood, run once.
run_flood() {
  python3 bench/flood_bench.py --mib 20 --programs tarvik,picocom --repeat 3 --json "$results/flood.json"
  python3 bench/flood_bench.py --mib 20 --programs tio,minicom --json "$results/flood_others.json"
}
run_memory() {
  cmake -S . -B "$TARVIK_STATIC_BIN" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WERROR=ON -DTARVIK_STATIC=ON \
    -DTARVIK_TESTS=OFF >/dev/null
  cmake --build "$TARVIK_STATIC_BIN" -j"$(nproc)" --target tarvik
  python3 bench/flood_bench.py --mib 20 --programs tarvik,tarvik-static,picocom --repeat 3 \
    --json "$results/memory.json"
}
run_idle() { python3 bench/idle_bench.py --seconds 30 --json "$results/idle.json"; }
run_keys() {
  python3 bench/key_latency_bench.py --keys 100 --gap-ms 30,200 --rounds 10 --together --one-processor \
    --json "$results/keys.json"
}
run_first() { python3 bench/first_screen_bench.py --runs 60 --json "$results/first_screen.json"; }
run_flash() { python3 bench/flash_realtime_bench.py --runs 3 --json "$results/flash.json"; }
run_network() { python3 bench/flash_network_bench.py --runs 3 --json "$results/network.json"; }

case "$what" in
  emulator | flood | memory | idle | keys | first | flash | network) "run_$what" ;;
  all)
    run_emulator
    run_flood
    run_idle
    run_keys
    run_first
    run_flash
    run_network
    ;;
  *)
    echo "usage: scripts/bench.sh emulator|flood|memory|idle|keys|first|flash|network|all" >&2
    exit 2
    ;;
esac
python3 bench/report.py "$results"
