#!/usr/bin/env bash
# The zip a Windows user unpacks: its files, a tarvik.exe that needs no DLL
# beyond those every Windows has, and that program started from the
# unpacked folder under wine, booting the built-in board with the BOOT and
# FLASH beside it and leaving by the example script, with the line traced.
set -euo pipefail
fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; }
zip=$(ls "$TARVIK_WIN_BIN"/tarvik-*-windows.zip 2>/dev/null | head -1)
[ -n "$zip" ] || { echo "SKIP: the zip is not built"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && unzip -q "$zip")
folder=$(ls -d "$work"/tarvik-*-windows)
for file in tarvik.exe BOOT FLASH FLASH.HEX README.txt tarvik.txt LICENSE.txt CHANGELOG.txt \
            examples/boot-and-exit.scr; do
  [ -s "$folder/$file" ] || fail "the zip lacks $file"
done
ok "the zip holds the program, the board's files, the README, the manual and the examples"
head -c 2000 "$folder/tarvik.txt" | grep -q $'\r$' || fail "the manual's lines do not end in CR LF"
grep -q 'TARVIK_COM1' "$folder/tarvik.txt" || fail "the manual text lacks the environment"
ok "the manual is plain text with CR LF line ends"
# The zip unpacks into one folder, which the README says to expect.
[ "$(ls "$work")" = "$(basename "$folder")" ] || fail "the zip holds more than its one folder: $(ls "$work")"
grep -qF "it holds one" "$TARVIK_SRC/README.md" && grep -qF "folder, \`$(basename "$folder")\`" "$TARVIK_SRC/README.md" \
  || fail "the README does not say that the zip unpacks into $(basename "$folder")"
# Windows' own manual: its ports and folders, not Linux's.
grep -q 'set TARVIK_COM1=COM3' "$folder/tarvik.txt" || fail "the manual does not show a COM port's setting"
grep -qF '%LOCALAPPDATA%\tarvik\sim-board.state' "$folder/tarvik.txt" \
  || fail "the manual does not name the board's state file on Windows"
! grep -q '/dev/ttyACM0\|XDG_STATE_HOME' "$folder/tarvik.txt" || fail "the manual names Linux's devices or folders"
ok "the zip unpacks into one folder, as the README says, and its manual is Windows' own"

dlls=$(x86_64-w64-mingw32-objdump -p "$folder/tarvik.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort)
for dll in $dlls; do
  case "$dll" in
    kernel32.dll|msvcrt.dll|winmm.dll|ws2_32.dll|user32.dll|advapi32.dll) ;;
    *) fail "tarvik.exe needs $dll" ;;
  esac
done
ok "tarvik.exe needs only system DLLs: $(echo $dlls)"

cp "$folder/examples/boot-and-exit.scr" "$folder/"
status=0
(cd "$folder" && TARVIK_SIM_STATE="$work/state" TARVIK_TRACE=trace.txt \
  timeout 60 wine ./tarvik.exe 'B(57600)' 'S(boot-and-exit.scr)' \
  </dev/null >"$work/out" 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$work/out"; fail "the unpacked program ended with status $status"; }
grep -q "Loading Flash-Utilities:" "$work/out" && grep -q "TARVIK SIM FLASH UTILITIES 1.0" "$work/out" \
  || { cat "$work/out"; fail "the unpacked program did not boot the built-in board"; }
ok "the unpacked program boots the built-in board from its own folder and leaves by the script"
grep -q ' COM1 -> 00' "$folder/trace.txt" && grep -q ' COM1 <- ' "$folder/trace.txt" \
  || { head "$folder/trace.txt"; fail "TARVIK_TRACE did not trace the boot both ways"; }
ok "TARVIK_TRACE traces the line both ways"
echo "windows_zip: ok"
