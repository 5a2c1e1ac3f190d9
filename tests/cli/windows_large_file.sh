#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A Windows build of xordecode-cli decodes a file larger than 4 GiB under
# Wine to the same bytes as the Linux build: offsets and sizes past 2^31 and
# 2^32 need 64-bit arithmetic, which a 32-bit build gets wrong first. The
# source is sparse, with marker bytes on both sides of each boundary.
# Usage: windows_large_file.sh WINDOWS_CLI_EXE LINUX_CLI
set -uo pipefail
exe=$1
reference=$2
# On disk: the 4 GiB output would take that much memory in /dev/shm.
work=$(mktemp -d -p "${TMPDIR:-/tmp}")
trap 'wine_env_cleanup; rm -rf "$work"' EXIT
source "$(dirname "$0")/../win32/wine_env.sh"
source "$(dirname "$0")/../support/checks.sh"

size=$(((1 << 32) + 4096 + 123))
markers=($(((1 << 31) - 1)) $((1 << 31)) $(((1 << 32) - 1)) $((1 << 32)) $(((1 << 32) + 1)))
mkdir -p "$work/run"
truncate -s "$size" "$work/source.bin"
value=1
for offset in "${markers[@]}"; do
  printf "\\x$(printf %02x "$value")" | dd of="$work/source.bin" bs=1 seek="$offset" conv=notrunc status=none
  value=$((value + 1))
done

(cd "$work/run" && "$WINE" "$exe" 5A "$(wine_path "$work/source.bin")") 2>"$work/err"
status=$?
tr -d '\r' <"$work/err"
check "the decode exits 0" test "$status" -eq 0
check "the output has the source's size" test "$(stat -c %s "$work/run/decode.bin" 2>/dev/null)" = "$size"
value=1
for offset in "${markers[@]}"; do
  byte=$(od -An -tu1 -j "$offset" -N1 "$work/run/decode.bin" 2>/dev/null | tr -d ' ')
  check "the marker at $offset" test "$byte" = "$((value ^ 0x5A))"
  value=$((value + 1))
done
# The whole output against the Linux build's, streamed: no second 4 GiB file.
check "the same bytes as the Linux build" cmp "$work/run/decode.bin" <("$reference" -o - 5A "$work/source.bin")

checks_summary windows-large-file
