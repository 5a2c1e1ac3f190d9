#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What Wine can show of the Win32 file layer's reliability: a source that
# another decode holds is refused with the same text as on Linux, and a
# killed decode leaves neither a temporary file nor a changed output.
# Usage: windows_reliability.sh WINDOWS_CLI_EXE
set -uo pipefail
exe=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  exec 3>&- 2>/dev/null
  wine_env_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../win32/wine_env.sh"
wine=$WINE
source "$(dirname "$0")/../support/checks.sh"
temporary_files() { compgen -G "$work/run/.xordecode-*" >/dev/null; }
no_temporary_files() { ! temporary_files; }

mkdir -p "$work/run"
cd "$work/run"
head -c $((3 * 1024 * 1024)) /dev/urandom > source.bin

# 1. A first decode holds source.bin open without sharing: it writes to a
# FIFO that nobody reads (opened read-write here, so that it has a reader)
# and waits once the FIFO is full.
mkfifo held
exec 3<>held
"$wine" "$exe" -o - 5A source.bin >held 2>holder.err &
pids+=($!)
holder=$!
# Its first bytes show that it has the source open; it keeps it while the
# FIFO stays full. (Started together, a second decode could open the file
# first and make this one fail instead.)
first_bytes_arrive() { timeout 120 head -c 1 <&3 >/dev/null; }
check "the first decode holds the source" first_bytes_arrive
[ -s holder.err ] && cat holder.err
rm -f decode.bin
"$wine" "$exe" 5A source.bin 2>err; status=$?
tr -d '\r' <err >err.txt
echo "windows-reliability: a held source gives: $(cat err.txt)"
check "held source exits 1" test "$status" -eq 1
check "held source names the other decode" grep -qx "xordecode-cli: CreateFile error: Another program is decoding this file: .*source\.bin" err.txt
check "held source: no output" test ! -e decode.bin
kill -9 "$holder"; wait "$holder" 2>/dev/null
exec 3>&-

# 2. A decode killed while it waits for more input keeps the old output and
# leaves no temporary file (the system deletes it with the last handle).
echo old > out.bin
mkfifo input
# The writer keeps the FIFO open after its data: the decode then waits.
{ head -c $((2 * 1024 * 1024)) source.bin; exec sleep 60; } >input &
pids+=($!)
writer=$!
"$wine" "$exe" -o out.bin 5A - <input 2>/dev/null &
pids+=($!)
victim=$!
check "the decode started" eventually temporary_files
kill -9 "$victim"; wait "$victim" 2>/dev/null
check "killed decode leaves no temporary file" eventually no_temporary_files
check "killed decode keeps the old output" grep -qx old out.bin
kill "$writer" 2>/dev/null

checks_summary windows-reliability
