#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows build of xordecode-cli as a Windows console user meets it, under
# Wine: "/?", "-?" and "/h" show the help, unquoted wildcards in SOURCE are
# expanded by the program (cmd.exe leaves that to it), quoted ones are not,
# the hint for several files is a loop cmd runs, and text reaches a console
# whole whatever its code page, as UTF-8 bytes when redirected.
# Usage: windows_console.sh WINDOWS_CLI_EXE
set -uo pipefail
exe=$1
work=$(mktemp -d)
trap 'wine_env_cleanup; rm -rf "$work"' EXIT
source "$(dirname "$0")/../win32/wine_env.sh"
source "$(dirname "$0")/../support/checks.sh"
cd "$work"
cp "$exe" cli.exe
printf 'abc' >one.bin
printf 'abd' >two.bin
printf 'x' >note.txt

for option in '/?' '-?' '/h'; do
  "$WINE" cli.exe "$option" >help.txt 2>&1; status=$?
  check "$option shows the help" eval 'test "$status" -eq 0 && head -1 help.txt | tr -d "\r" | grep -qx "Usage: xordecode-cli \[-o OUTPUT\] KEY SOURCE"'
done

# Through cmd.exe, which passes wildcards and quotes on as typed.
cat >run.bat <<'BAT'
@cli.exe --guess *.bin --top 1 > guess.out 2> guess.err
@cli.exe 5A *.bin > several.out 2> several.err
@echo rc=%ERRORLEVEL% > several.rc
@cli.exe --guess "*.bin" > quoted.out 2> quoted.err
@cli.exe -o single.out 5A n*.txt 2> single.err
BAT
"$WINE" cmd /c run.bat >/dev/null 2>&1 || true
for f in *.out *.err *.rc; do sed -i 's/\r$//; s/ *$//' "$f"; done
check "an unquoted wildcard gives each file" eval 'grep -qx "one.bin:" guess.out && grep -qx "two.bin:" guess.out'
check "several files from a wildcard are refused" eval 'test "$(cat several.rc)" = rc=2 && grep -q "^xordecode-cli: 2 SOURCE files given" several.err'
check "the hint shows a loop cmd runs" grep -qF 'for %f in (*.bin) do xordecode-cli -o "%f.out" 5A "%f"' several.err
check "no decode.bin from the refused command" test ! -e decode.bin
check "a quoted wildcard is a name" grep -q '^xordecode-cli: CreateFile error: .*\*\.bin$' quoted.err
check "a wildcard matching one file decodes it" eval 'test "$(od -An -tx1 single.out | tr -d " ")" = 22'

# A console (Wine's, on a terminal) shows a Cyrillic name whole; redirected,
# the same text is UTF-8.
name=Нет_файла.bin  # no blank: Wine draws blanks as cursor moves
shown=$(timeout 60 script -qc "\"$WINE\" cli.exe 5A '$name'" /dev/null | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r\n')  # a long line wraps
check "a console shows the Cyrillic name" eval 'printf "%s" "$shown" | grep -q "Нет_файла\.bin"'
"$WINE" cli.exe 5A "$name" 2>redirected.err
check "redirected text is UTF-8" eval 'tr -d "\r" <redirected.err | grep -q "^xordecode-cli: CreateFile error: .*Нет_файла\.bin$"'

# The progress line of a decode that lasts (standard input stalls for 2 s)
# on a console: shown and cleared without an escape sequence of its own,
# which a console without virtual-terminal processing prints as "←[K".
head -c 3000000 /dev/zero >stalled.bin
timeout 60 script -qc "(head -c 2000000 stalled.bin; sleep 2; tail -c 1000000 stalled.bin) | \"$WINE\" cli.exe -o stalled.out 5A -" /dev/null >progress.screen 2>&1
# Wine's own drawing (cursor moves and erases) taken away, what is left is ours.
sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' progress.screen >progress.text
check "the progress line shows on a console" grep -q "MiB" progress.text
check "it is cleared without an escape of its own" eval '! grep -q "\[K\|$(printf "\x1b")" progress.text'
check "the stalled decode completes" eval 'test "$(stat -c %s stalled.out)" = 3000000'

checks_summary windows-console
