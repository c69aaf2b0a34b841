#!/usr/bin/env bash
# Runs the end-to-end tests with the program and the board under valgrind:
# every run must end without a definite or indirect leak, an invalid
# access or a use of uninitialised memory, and every test must still pass.
#
#   scripts/leaks.sh                     # every end-to-end test of tests/e2e
#   scripts/leaks.sh fault_nak fault_files
#
# The valgrind logs are kept in LEAKS_LOGS (build-leaks/valgrind by
# default). The flood test sends LEAKS_FLOOD_BYTES (1 MB) under valgrind.
# The board runs as it is unless LEAKS_BOARD=1: under valgrind it answers
# too late for the tests that time it. Under valgrind the program's process
# is named memcheck-amd64-, not tarvik, and it draws many times slower, so
# tests that look for its name or time its drawing closely fail there
# without a fault; what counts is the valgrind report of each run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${LEAKS_BUILD_DIR:-build-leaks}
logs=${LEAKS_LOGS:-$build/valgrind}
case "$logs" in /*) ;; *) logs=$root/$logs ;; esac

command -v valgrind >/dev/null || { echo "leaks: valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
# Linked against the shared libraries: valgrind watches malloc and free
# only through them.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_TESTS=OFF -DTARVIK_STATIC=OFF -DTARVIK_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarvik tarvik-board board_files >"$build/build.log" 2>&1 ||
  { cat "$build/build.log"; exit 1; }

# A folder that looks like the build folder, with the program (and the
# board, if asked) run under valgrind; BOOT and FLASH are found beside the
# real program.
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
rm -rf "$logs"
mkdir -p "$logs"
# Some tests run the program as another user: it must reach the wrappers
# and write its log.
chmod 755 "$bin"
chmod 1777 "$logs"
for entry in "$root/$build"/*; do
  [ -f "$entry" ] && ln -s "$entry" "$bin/$(basename "$entry")"
done
wrapped=(tarvik)
[ "${LEAKS_BOARD:-0}" = 1 ] && wrapped+=(tarvik-board)
for program in "${wrapped[@]}"; do
  rm -f "$bin/$program"
  cat >"$bin/$program" <<WRAP
#!/bin/sh
exec valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \\
  --errors-for-leak-kinds=definite,indirect --track-origins=yes \\
  --log-file="$logs/$program.%p.log" "$root/$build/$program" "\$@"
WRAP
  chmod +x "$bin/$program"
done

# The tests are Python modules (test_NAME.py) and shell scripts (NAME.sh).
if [ $# -gt 0 ]; then
  tests=()
  for name in "$@"; do
    name=${name%.sh}
    name=${name%.py}
    name=${name#test_}
    if [ -f "tests/e2e/test_$name.py" ]; then tests+=("tests/e2e/test_$name.py"); else tests+=("tests/e2e/$name.sh"); fi
  done
else
  tests=(tests/e2e/test_*.py tests/e2e/*.sh)
fi

failed=0
for test in "${tests[@]}"; do
  name=$(basename "$test")
  name=${name%.sh}
  name=${name%.py}
  name=${name#test_}
  runner=(bash)
  case "$test" in *.py) runner=(env PYTHONPATH="$root/tests/e2e" python3) ;; esac
  if TARVIK_BIN="$bin" TARVIK_SRC="$root" FAULT_FLOOD_BYTES="${LEAKS_FLOOD_BYTES:-1000000}" \
      timeout 1200 "${runner[@]}" "$test" >"$logs/$name.out" 2>&1; then
    echo "leaks: $name passed"
  else
    echo "leaks: $name FAILED (see $logs/$name.out)"
    grep -E "^FAIL" "$logs/$name.out" | head -3 | sed 's/^/    /' || true
    failed=1
  fi
done

runs=$(find "$logs" -name '*.log' | wc -l)
findings=$(grep -lE "ERROR SUMMARY: [1-9]|definitely lost: [1-9]|indirectly lost: [1-9]|Invalid (read|write)" \
  "$logs"/*.log 2>/dev/null || true)
if [ -n "$findings" ]; then
  echo "leaks: valgrind findings in:"
  for log in $findings; do
    echo "  $log"
    grep -E "Invalid|uninitialised|definitely lost|indirectly lost|ERROR SUMMARY" "$log" | head -5 | sed 's/^/    /'
  done
  failed=1
else
  echo "leaks: $runs program runs under valgrind, no leak and no invalid access"
fi
exit $failed
