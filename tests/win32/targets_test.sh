#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Where the Windows build of xordecode-cli writes, under Wine: a device
# ("NUL", the console "CON") or a named pipe named by -o is written directly,
# and a read-only output is refused before anything is read.
# Usage: targets_test.sh WINDOWS_CLI_EXE FILE_HELPER_EXE
set -uo pipefail
exe=$(realpath "$1")
helper=$(realpath "$2")
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  exec 3>&- 2>/dev/null
  wine_env_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/wine_env.sh"
source "$(dirname "$0")/../support/checks.sh"
no_temporary_files() { ! compgen -G "$work/run/.xordecode-*" >/dev/null; }
xored() {  # xored KEY FILE: FILE with every byte XOR KEY
  python3 -c 'import sys; k=int(sys.argv[1],16); sys.stdout.buffer.write(open(sys.argv[2],"rb").read().translate(bytes(b^k for b in range(256))))' "$1" "$2"
}

mkdir -p "$work/run/sub"
cd "$work/run"
head -c $((1024 * 1024 + 7)) /dev/urandom >source.bin
xored 5A source.bin >"$work/expected"

# 1. The null device, by its reserved names: written, nothing created.
listing() { ls -A . sub; }
before=$(listing)
for name in NUL nul 'sub\NUL'; do
  "$WINE" "$exe" -o "$name" 5A source.bin 2>"$work/err"; status=$?
  tr -d '\r' <"$work/err" >"$work/err.txt"
  check "-o $name exits 0 ($(cat "$work/err.txt"))" test "$status" -eq 0 -a ! -s "$work/err.txt"
  check "-o $name creates no file" test "$(listing)" = "$before"
done
"$WINE" "$exe" -o NUL 5A missing.bin 2>"$work/err"; status=$?
check "-o NUL still reports a missing source" eval 'test "$status" -eq 1 && grep -q "^xordecode-cli: CreateFile error: " "$work/err"'

# 2. The console: on a terminal, the decoded text appears there.
printf 'Decoded onto the console.\n' >"$work/text"
xored 20 "$work/text" >console.bin
shown=$(timeout 60 script -qec "'$WINE' '$exe' -o CON 20 console.bin; echo \"exit \$?\"" /dev/null | tr -d '\r')
check "-o CON shows the decoded text on the terminal" grep -q 'Decoded onto the console\.' <<<"$shown"
check "-o CON exits 0" grep -q 'exit 0$' <<<"$shown"  # after Wine's cursor codes

# 3. A named pipe: its reader gets every byte.
"$WINE" "$helper" pipe-server xordecode-test-$$ "$(wine_path "$work/from-pipe.bin")" >"$work/server.out" 2>&1 &
server=$!
pids+=("$server")
check "the pipe's reader is ready" eventually grep -q ready "$work/server.out"
"$WINE" "$exe" -o "\\\\.\\pipe\\xordecode-test-$$" 5A source.bin 2>"$work/err"; status=$?
check "-o \\\\.\\pipe\\NAME exits 0 ($(tr -d '\r' <"$work/err"))" test "$status" -eq 0
# A decode that never connected leaves the reader waiting: it gets 20 s.
server_gone() { ! kill -0 "$server" 2>/dev/null; }
eventually server_gone || kill "$server" 2>/dev/null
wait "$server"; server_status=$?
check "the pipe's reader got every byte" eval 'test "$server_status" -eq 0 && cmp -s "$work/from-pipe.bin" "$work/expected"'
check "a pipe gets no temporary file" no_temporary_files

# 4. A read-only output is not replaced, whether named by -o, the default
# name or the source itself, and is refused before anything is read.
refused_read_only() {  # refused_read_only OUTPUT KEY SOURCE: the output must keep its content
  local output=$1; shift
  cp "$output" "$work/before"
  "$WINE" "$exe" "$@" 2>"$work/err"; local status=$?
  tr -d '\r' <"$work/err" >"$work/err.txt"
  echo "windows-targets: a read-only $output gives: $(cat "$work/err.txt")"
  test "$status" -eq 1 && grep -qE "^xordecode-cli: CreateFile error: Access (is )?denied: .*$output\$" "$work/err.txt" &&
    cmp -s "$output" "$work/before" && no_temporary_files
}
echo old >out.bin && chmod 444 out.bin
check "read-only -o output" refused_read_only out.bin -o out.bin 5A source.bin
echo old >decode.bin && chmod 444 decode.bin
check "read-only default output" refused_read_only decode.bin 5A source.bin
check "read-only source decoded in place" refused_read_only decode.bin 5A decode.bin
mkfifo input
exec 3<>input  # a writer that never writes: only a refusal before reading ends the decode
timeout 60 "$WINE" "$exe" -o out.bin 5A - <input 2>/dev/null; status=$?
check "a read-only output is refused before anything is read (exit $status)" test "$status" -eq 1
exec 3>&-

checks_summary windows-targets
