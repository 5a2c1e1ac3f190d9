#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs --guess of the Windows build of xordecode-cli under Wine on every
# key-guess fixture and requires the same rows, messages and exit codes as the
# Linux build. All runs happen in one Wine session (a batch file), since
# starting Wine per file would take minutes.
# With --each-format-once, for a slow Wine, each format is tried under one of
# its keys, the keys taken in turn; the random and missing files and standard
# input stay.
# Usage: windows_guess.sh WINDOWS_CLI_EXE LINUX_CLI FIXTURE_WRITER [--each-format-once]
set -uo pipefail
exe=$(realpath "$1")
reference=$(realpath "$2")
writer=$(realpath "$3")
subset=${4:-}
work=$(mktemp -d)
trap 'wine_env_cleanup; rm -rf "$work"' EXIT
source "$(dirname "$0")/../win32/wine_env.sh"

"$writer" "$work/fixtures" || exit 1
cp "$exe" "$work/fixtures/cli.exe"
mkdir -p "$work/linux" "$work/windows"
names=$(cd "$work/fixtures" && ls | grep -v '^cli\.exe$')
least=100
if [ "$subset" = --each-format-once ]; then
  # Fixtures are named FORMAT.KEY, every format under the same keys.
  names=$(awk '/^random-/ { print; next }
                   { format = substr($0, 1, length($0) - 3) }
                   format != last { last = format; turn = 0; formats++ }
                   turn++ == formats % 7 { print }' <<<"$names")
  least=25
fi
names="$names
missing-file"

{
  echo '@echo off'
  for name in $names; do
    echo "cli.exe --guess $name --top 5 > ..\\windows\\$name.out 2> ..\\windows\\$name.err"
    echo "echo exit %ERRORLEVEL% > ..\\windows\\$name.rc"
  done
  # Standard input too, once.
  echo "cli.exe --guess - < image.png.5A > ..\\windows\\stdin.out 2> ..\\windows\\stdin.err"
  echo "echo exit %ERRORLEVEL% > ..\\windows\\stdin.rc"
} | sed 's/$/\r/' > "$work/fixtures/run.bat"

for name in $names; do
  (cd "$work/fixtures" && "$reference" --guess "$name" --top 5 >"$work/linux/$name.out" 2>"$work/linux/$name.err"
   echo "exit $?" >"$work/linux/$name.rc")
done
(cd "$work/fixtures" && "$reference" --guess - <image.png.5A >"$work/linux/stdin.out" 2>"$work/linux/stdin.err"
 echo "exit $?" >"$work/linux/stdin.rc")

if [ "$subset" = --each-format-once ]; then
  # Under qemu, a program that the batch's cmd starts takes 2-3 s longer than
  # one started from here.
  for name in $names; do
    (cd "$work/fixtures" && "$WINE" cli.exe --guess "$name" --top 5 >"$work/windows/$name.out" 2>"$work/windows/$name.err"
     echo "exit $?" >"$work/windows/$name.rc")
  done
  (cd "$work/fixtures" && "$WINE" cli.exe --guess - <image.png.5A >"$work/windows/stdin.out" 2>"$work/windows/stdin.err"
   echo "exit $?" >"$work/windows/stdin.rc")
else
  (cd "$work/fixtures" && "$WINE" cmd /c run.bat) || { echo "windows-guess: Wine could not run the batch file"; exit 1; }
fi
# Text-mode output ends lines with CR LF on Windows; the batch echo may leave a blank.
for f in "$work"/windows/*; do sed -i 's/\r$//; s/ *$//' "$f"; done
# The system's own text after "CreateFile error: " differs between the systems.
for f in "$work"/linux/missing-file.err "$work"/windows/missing-file.err; do
  sed -i 's/^\(xordecode-cli: CreateFile error: \).*/\1(system text)/' "$f"
done

passed=0 failed=0
for name in $names stdin; do
  same=1
  for part in out err rc; do
    if ! cmp -s "$work/linux/$name.$part" "$work/windows/$name.$part"; then
      same=0
      echo "FAILED: $name ($part differs)"
      diff "$work/linux/$name.$part" "$work/windows/$name.$part" | head -5
    fi
  done
  if [ "$same" -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "windows-guess: $passed passed, $failed failed"
test "$failed" -eq 0 && test "$passed" -gt "$least"
