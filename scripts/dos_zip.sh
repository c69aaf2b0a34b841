#!/usr/bin/env bash
# Packs tarvik-1.44-dos.zip (in build-dos) from build-dos/TARVIK.EXE and the
# Linux build's BOOT, FLASH and FLASH.HEX: one folder TARVIK with the
# program, its files, the examples, README.TXT (the README's "On DOS"),
# the manual as text, the licence and the changes; 8.3 names and CR LF
# line ends throughout. Called by scripts/dos.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(tarvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dir=build-dos
root="$dir/zip"
folder="$root/TARVIK"
zip_file="$PWD/$dir/tarvik-$version-dos.zip"
rm -rf "$root" "$zip_file"
mkdir -p "$folder/EXAMPLES"

crlf() { sed 's/\r$//; s/$/\r/'; }
cp "$dir/TARVIK.EXE" build/BOOT build/FLASH build/FLASH.HEX "$folder/"
{
  printf 'TARVIK-CONSOLE %s FOR DOS\n\n' "$version"
  sed -n '/^## On DOS$/,/^## /p' README.md | sed '$d' | sed '1,2d' | sed 's/\*\*//g; s/`//g'
} | crlf > "$folder/README.TXT"
groff -man -Tascii -P-c -P-b -P-o -P-u doc/tarvik.1 | crlf > "$folder/TARVIK.TXT"
crlf < LICENSE > "$folder/LICENSE.TXT"
crlf < CHANGELOG > "$folder/CHANGES.TXT"

# The examples under 8.3 names, their notes speaking of those names and of
# the DOS command line.
names=(ask-and-capture.scr:ASKCAPT.SCR boot-and-exit.scr:BOOTEXIT.SCR download.scr:DOWNLOAD.SCR
       greeting.txt:GREETING.TXT)
rules=(-e "s/tarvik '\\(S([^)]*)\\)' \\&\\& cat \\(.*\\)/TARVIK \\1\\n    TYPE \\2/" -e "s/tarvik '\\(S([^)]*)\\)'/TARVIK \\1/")
for pair in "${names[@]}"; do
  rules+=(-e "s/${pair%%:*}/${pair##*:}/g")
done
for pair in "${names[@]}"; do
  sed "${rules[@]}" "examples/${pair%%:*}" | crlf > "$folder/EXAMPLES/${pair##*:}"
done

(cd "$root" && zip -q -X -k -r "$zip_file" TARVIK)
echo "packed $zip_file ($(stat -c %s "$zip_file") bytes)"
