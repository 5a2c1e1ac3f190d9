#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Windows build of xordecode-cli under Wine against the Linux build,
# which the other tests check in depth: the Win32 file layer must give the
# same bytes and the same kinds of error.
# Every check needs evidence that the program ran: a check that a program
# which never started would also pass proves nothing.
# Usage: windows_smoke.sh WINDOWS_CLI_EXE LINUX_CLI
set -uo pipefail
exe=$1
reference=$2
work=$(mktemp -d)
trap 'wine_env_cleanup; rm -rf "$work"' EXIT
source "$(dirname "$0")/../win32/wine_env.sh"
source "$(dirname "$0")/../support/checks.sh"
win() { (cd "$work/run" && "$WINE" "$exe" "$@"); }
no_temporary_files() { ! compgen -G "$work/run/.xordecode-*" >/dev/null; }

mkdir -p "$work/run" "$work/ref"
version=$(win --version 2>&1 | tr -d '\r')
check "the program starts under Wine" test "$version" = "$("$reference" --version)"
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
invalid_key_reported() {
  test "$(cat "$work/err")" = "xordecode-cli: '\$zz' is not a valid integer value.
xordecode-cli: The key is a hexadecimal number, for example 5A."
}
check "invalid key message" invalid_key_reported
check "invalid key exits 1" eval 'test "$status" -eq 1 && invalid_key_reported'
check "invalid key leaves the output alone" eval 'invalid_key_reported && cmp -s "$work/run/decode.bin" "$work/source.bin"'

win 5A "$work/missing.bin" 2>"$work/err"; status=$?
check "missing source message" grep -q "^xordecode-cli: CreateFile error: ." "$work/err"
check "missing source exits 1" eval 'test "$status" -eq 1 && grep -q "^xordecode-cli: CreateFile error: ." "$work/err"'

rm "$work/run/decode.bin" && mkdir "$work/run/decode.bin"
win 5A "$work/source.bin" 2>"$work/err"; status=$?
folder_reported() { grep -q "^xordecode-cli: CreateFile error: ." "$work/err"; }
check "output name taken by a folder is reported" folder_reported
check "output name taken by a folder exits 1" eval 'test "$status" -eq 1 && folder_reported'
check "no temporary file is left" eval 'folder_reported && no_temporary_files'

checks_summary windows-smoke
