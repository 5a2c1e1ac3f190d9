#!/usr/bin/env bash
# Runs the Windows build of xordecode-cli under Wine against the Linux build,
# which the other tests check in depth: the Win32 file layer must give the
# same bytes and the same kinds of error.
# Usage: windows_smoke.sh WINDOWS_CLI_EXE LINUX_CLI
set -uo pipefail
exe=$1
reference=$2
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
passed=0 failed=0

check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}
win() { (cd "$work/run" && "$wine" "$exe" "$@"); }
no_temporary_files() { ! compgen -G "$work/run/.xordecode-*" >/dev/null; }

mkdir -p "$work/run" "$work/ref"
head -c $((3 * 1024 * 1024 + 123)) /dev/urandom > "$work/source.bin"
(cd "$work/ref" && "$reference" 5A "$work/source.bin")

win 5A "$work/source.bin" 2>"$work/err"
check "decodes like the Linux build" cmp -s "$work/run/decode.bin" "$work/ref/decode.bin"
win 5A decode.bin 2>"$work/err"
check "decoding its own output in place restores the source" cmp -s "$work/run/decode.bin" "$work/source.bin"

win -o - 5A - <"$work/source.bin" >"$work/piped.bin" 2>"$work/err"
check "standard input to standard output" cmp -s "$work/piped.bin" "$work/ref/decode.bin"

cp "$work/source.bin" "$work/run/decode.bin"
win zz "$work/source.bin" 2>"$work/err"; status=$?
sed -i 's/\r$//' "$work/err"  # text-mode stderr ends lines with CR LF on Windows
check "invalid key exits 1" test "$status" -eq 1
check "invalid key message" grep -qxF "'\$zz' is not a valid integer value." "$work/err"
check "invalid key leaves the output alone" cmp -s "$work/run/decode.bin" "$work/source.bin"

win 5A "$work/missing.bin" 2>"$work/err"; status=$?
check "missing source exits 1" test "$status" -eq 1
check "missing source message" grep -q "^CreateFile error: ." "$work/err"

rm "$work/run/decode.bin" && mkdir "$work/run/decode.bin"
win 5A "$work/source.bin" 2>"$work/err"; status=$?
check "output name taken by a folder is reported" grep -q "^CreateFile error: ." "$work/err"
check "output name taken by a folder exits 1" test "$status" -eq 1
check "no temporary file is left" no_temporary_files

echo "windows-smoke: $passed passed, $failed failed"
test "$failed" -eq 0
