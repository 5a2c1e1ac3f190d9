#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows executables import only DLLs that every Windows system has.
# Usage: imports_test.sh OBJDUMP EXE...
set -uo pipefail
objdump=$1
shift
allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|ole32|advapi32|msvcrt)\.dll$'
failed=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  if [ -z "$dlls" ]; then
    echo "FAILED: no import table read from $exe"
    failed=1
    continue
  fi
  extra=$(grep -Ev "$allowed" <<<"$dlls")
  echo "$(basename "$exe"): $(tr '\n' ' ' <<<"$dlls")"
  if [ -n "$extra" ]; then
    echo "FAILED: $(basename "$exe") imports $(tr '\n' ' ' <<<"$extra")"
    failed=1
  fi
done
exit "$failed"
