#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer with the address and
# undefined-behaviour sanitizers) and runs every target for FUZZ_SECONDS
# (60 by default), all at once, starting from the seeds in fuzz/corpus.
# Fails when any target finds something; the inputs that did are kept in
# FUZZ_FINDINGS (build-fuzz/findings by default) with the target's log.
#
#   scripts/fuzz.sh                 # every target, 60 s each
#   FUZZ_SECONDS=3600 scripts/fuzz.sh screen options
#   build-fuzz/fuzz/fuzz_screen build-fuzz/findings/screen/crash-...   # replay one
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
findings=${FUZZ_FINDINGS:-$build/findings}
case "$findings" in /*) ;; *) findings=$root/$findings ;; esac

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is needed (apt-get install clang libclang-rt-dev)" >&2; exit 1; }
done
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_FUZZ=ON -DTARVIK_TESTS=OFF -DTARVIK_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzzers

# The longest input each target takes (the terminal's floods need room).
max_len() {
  case "$1" in
    terminal) echo 8192 ;;
    object_file | hex_file) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"

pids=()
for name in "${targets[@]}"; do
  program="$build/fuzz/fuzz_$name"
  [ -x "$program" ] || { echo "fuzz: no target $name" >&2; exit 1; }
  mkdir -p "$work/corpus/$name" "$work/tmp/$name" "$findings/$name"
  # New inputs go to the scratch corpus; the seeds stay as they are. The
  # targets' own files go to a scratch folder that is removed at the end.
  TMPDIR="$work/tmp/$name" "$program" \
    -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len="$(max_len "$name")" \
    -print_final_stats=1 -artifact_prefix="$findings/$name/" \
    "$work/corpus/$name" "fuzz/corpus/$name" >"$findings/$name/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FINDING; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/$name/log" | tail -1)
  printf 'fuzz %-12s %-8s %s runs\n' "$name" "$status" "${runs:-?}"
  if [ "$status" != ok ]; then
    grep -E "check failed|ERROR|SUMMARY|Test unit written" "$findings/$name/log" | head -8 | sed 's/^/    /'
  fi
done
exit $failed
