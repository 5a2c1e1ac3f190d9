#!/usr/bin/env bash
# Ctrl-C ends the Windows build's decode wherever it waits on a pipe: in
# ReadFile on a pipe that stays open without more data, and in WriteFile on a
# pipe nobody reads. The pipes are Windows pipes (file_helper feed/stall);
# Wine turns SIGINT to the program into the console's Ctrl-C event, as a
# Ctrl-C in a console does. The decode ends with status 130, keeps the old
# output and leaves no temporary file.
# Usage: stop_test.sh WINDOWS_CLI_EXE FILE_HELPER_EXE
set -uo pipefail
exe=$(realpath "$1")
helper=$(realpath "$2")
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  wine_env_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/wine_env.sh"
source "$(dirname "$0")/../support/checks.sh"
gone() { ! kill -0 "$1" 2>/dev/null; }
said() { grep -q "^$2" "$1" 2>/dev/null; }
temporary_size_is() {  # the decode's temporary file holds $1 bytes
  local f
  for f in "$work"/run/.xordecode-*; do [ -f "$f" ] && [ "$(stat -c %s "$f")" -eq "$1" ] && return 0; done
  return 1
}
no_temporary_files() { ! compgen -G "$work/run/.xordecode-*" >/dev/null; }
# The Linux process of the decode whose command line holds $1 (unique to this run).
decode_pid() { pgrep -n -f "xordecode-cli.exe.*$1"; }
# A background job of a script starts with SIGINT ignored, which Wine hands
# on: the helper, and the decode it starts, get the default action, as from a
# terminal.
started() { exec env --default-signal=INT "$WINE" "$@"; }

# Sends Ctrl-C to the decode whose command line holds PATTERN, started by the
# helper HELPER_PID, whose status is the decode's: it must end with 130.
ctrl_c() {  # ctrl_c HELPER_PID PATTERN WHERE
  local victim status
  victim=$(decode_pid "$2")
  check "the decode's process is found" test -n "$victim"
  [ -n "$victim" ] && kill -INT "$victim"
  check "Ctrl-C ends a decode waiting in $3" eventually gone "$1"
  kill -9 "$1" 2>/dev/null
  wait "$1"; status=$?
  echo "windows-stop: waiting in $3, Ctrl-C gives status $status"
  check "status 130" test "$status" -eq 130
}

mkdir -p "$work/run"
cd "$work/run"
tag=stop-$$
head -c $((3 * 1024 * 1024)) /dev/urandom > "$tag-source.bin"

# 1. Waiting in ReadFile: all that was fed is in the temporary file; the pipe
# stays open.
echo old > "$tag-out.bin"
started "$helper" feed 100000 "$(wine_path "$exe") -o $tag-out.bin 5A -" >feed.out 2>read.err &
pids+=($!)
feeder=$!
check "the decode read all there was" eventually temporary_size_is 100000
ctrl_c "$feeder" "$tag-out.bin" ReadFile
check "old output kept" grep -qx old "$tag-out.bin"
check "no temporary file left" no_temporary_files
check "nothing said" test ! -s read.err

# 2. Waiting in WriteFile: standard output is a pipe read once, then left full.
started "$helper" stall "$(wine_path "$exe") -o - 5A $tag-source.bin" >stall.out 2>write.err &
pids+=($!)
staller=$!
check "the decode writes" eventually said stall.out read
ctrl_c "$staller" "$tag-source.bin" WriteFile

checks_summary windows-stop
