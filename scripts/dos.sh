#!/usr/bin/env bash
# Builds the DOS program, TARVIK.EXE (in build-dos), from the same core
# sources as the Linux and Windows programs, the DOS platform layer of
# src/platform/dos and the file streams' rules it shares with the model
# (src/platform/streams), with Debian's clang for a 386 in real mode and GNU ld;
# prints the size of each part of its one 64 KB segment; then runs its
# tests in DOSBox against the Linux build's tarvik-board and packs
# tarvik-1.44-dos.zip.
#
#   scripts/dos.sh           # build, test and pack
#   scripts/dos.sh build     # build only
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-all}"
case "$what" in
  all|build) ;;
  *) echo "usage: scripts/dos.sh [build]" >&2; exit 2 ;;
esac

# The packages, by name (the board and the tests need the Linux build's).
packages=(clang binutils cmake g++ make pkg-config libncurses-dev groff-base dosbox zip unzip python3
          ser2net tmux)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

dir=build-dos
mkdir -p "$dir/obj"
# The layers' boundaries, as in every build, for the files this one
# compiles: the core's, and the DOS layer's with its own C library first on
# the include path, as the compiler sees them here.
check_layers() {
  local extra=""
  case "$1" in src/platform/dos/* | src/platform/streams/*) extra=";$PWD/src/platform/dos/libc" ;; esac
  cmake -DFILE="$PWD/$1" -DSOURCE_DIR="$PWD" -DSTAMP="$PWD/$dir/layers/$1.checked" -DCOMPILER=clang++ \
    "-DINCLUDE_DIRS=$PWD/src$extra" "-DSYSTEM_DIRS=$(clang++ -print-resource-dir)/include;/usr/include" \
    -P cmake/check_layers.cmake
}
export -f check_layers
export dir
ls src/startup/* src/serial/* src/console/* src/terminal/* src/loader/* src/shared/* \
   src/platform/streams/* src/platform/dos/*.cpp src/platform/dos/*.h src/platform/dos/libc/* |
  xargs -P6 -n1 bash -c 'check_layers "$1"' _

# Real-mode code for a 386 (clang's -m16: 32-bit instructions with the
# prefixes that real mode needs), freestanding against the layer's own C
# library, and not position-independent (Debian's clang would make it so).
cxxflags=(-std=c++20 -m16 -march=i386 -ffreestanding -fno-pic -fno-exceptions -fno-rtti
          -fno-asynchronous-unwind-tables -fno-threadsafe-statics -Os -nostdlibinc
          -ffunction-sections -fdata-sections -Wall -Wextra -Wpedantic -Werror
          -DTARVIK_DOS -isystem src/platform/dos/libc -Isrc)
sources=(src/startup/*.cpp src/serial/*.cpp src/console/*.cpp src/terminal/*.cpp src/loader/*.cpp
         src/shared/*.cpp src/platform/streams/*.cpp src/platform/dos/*.cpp src/platform/dos/libc/*.cpp)
objects=()
for source in "${sources[@]}"; do objects+=("$dir/obj/$(echo "${source%.*}" | tr / _).o"); done
# The whole program compiles in seconds: it is built anew every time.
compile() { clang++ "${cxxflags[@]}" -c "$1" -o "$dir/obj/$(echo "${1%.*}" | tr / _).o"; }
# The start-up and interrupt entries, in assembly.
clang -m16 -march=i386 -c src/platform/dos/start.s -o "$dir/obj/start.o"
objects+=("$dir/obj/start.o")
export -f compile
export dir
export cxxflags_text="${cxxflags[*]}"
printf '%s\n' "${sources[@]}" |
  xargs -P6 -n1 bash -c 'read -ra cxxflags <<<"$cxxflags_text"; compile "$1"' _
ld -m elf_i386 -T src/platform/dos/tarvik.ld --gc-sections --no-warn-rwx-segments -Map "$dir/tarvik.map" \
  -o "$dir/tarvik.elf" "${objects[@]}"
objcopy -O binary "$dir/tarvik.elf" "$dir/TARVIK.EXE"

# A 386 is all the program may need, but clang assumes a 486 in one
# respect: it reverses bytes with BSWAP. Any instruction of a later
# processor fails the build.
later_than_386() {
  objdump -d -m i386 -M addr16,data16,suffix "$1" | awk -F'\t' 'NF >= 3 { split($3, op, " "); print op[1] }' |
    grep -E '^(bswap|cmpxchg|xadd|invd|wbinvd|invlpg|cpuid|rdtsc|rdmsr|wrmsr|rsm|cmov|fcmov|fcomi|fucomi|movbe|ud2|sysenter|syscall)' |
    sort -u || true
}
found=$(later_than_386 "$dir/tarvik.elf")
if [ -n "$found" ]; then
  echo "TARVIK.EXE uses instructions a 386 does not have: $found" >&2
  exit 1
fi

# The segment's parts.
symbol() { echo $((16#$(nm "$dir/tarvik.elf" | awk -v name="$1" '$3 == name { print $1 }'))); }
section() { echo $((16#$(objdump -h "$dir/tarvik.elf" | awk -v name="$1" '$2 == name { print $3 } END { print 0 }' | head -1))); }
code=$(section .text); rodata=$(section .rodata); data=$(( $(section .data) + $(section .init_array) ))
bss=$(( $(symbol __bss_end) - $(symbol __bss_start) ))
stacks=$(( $(symbol __stack_top) - $(symbol __bss_end) ))
top=$(symbol __stack_top)
printf 'TARVIK.EXE: %d bytes; its segment: code %d, read-only data %d, data %d, bss %d, stacks %d: %d of 65536 bytes\n' \
  "$(stat -c %s "$dir/TARVIK.EXE")" "$code" "$rodata" "$data" "$bss" "$stacks" "$top"

# TYPER.COM: the tests' hands and eyes inside DOSBox (tests/dos/typer).
clang++ "${cxxflags[@]}" -c tests/dos/typer/typer.cpp -o "$dir/obj/typer.o"
clang -m16 -march=i386 -c tests/dos/typer/typer_start.s -o "$dir/obj/typer_start.o"
ld -m elf_i386 -T tests/dos/typer/typer.ld --no-warn-rwx-segments -o "$dir/typer.elf" \
  "$dir/obj/typer_start.o" "$dir/obj/typer.o"
objcopy -O binary "$dir/typer.elf" "$dir/TYPER.COM"
found=$(later_than_386 "$dir/typer.elf")
if [ -n "$found" ]; then
  echo "TYPER.COM uses instructions a 386 does not have: $found" >&2
  exit 1
fi
[ "$what" = build ] && exit 0

# The tests talk to the Linux build's tarvik-board, with its BOOT and FLASH.
# (and the Linux program, whose screen and capture the tests compare with).
if [ ! -x build/tarvik ] || [ ! -x build/tarvik-board ] || [ ! -e build/FLASH.HEX ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WERROR=ON >/dev/null
  cmake --build build --target tarvik tarvik-board board_files -j6
fi
scripts/dos_zip.sh
TARVIK_DOS_BIN="$PWD/$dir" TARVIK_BIN="$PWD/build" TARVIK_SRC="$PWD" python3 tests/dos/run.py
