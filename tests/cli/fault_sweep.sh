#!/usr/bin/env bash
# Fault-injection sweep, in the manner of the I/O-error suites of the
# databases: for each system call a decode makes that can fail, fail its
# 1st, 2nd, ... N-th call in turn (strace -e inject) and check what is left:
# the old output byte for byte (or, for a failure after the output was put in
# place, the new one with a message saying so), no temporary file, and a
# non-zero exit for every failure that mattered. Then a signal sweep: INT,
# TERM and HUP at random moments of a large decode, with the same checks.
# Usage: fault_sweep.sh XORDECODE_CLI [SIGNAL_ROUNDS]
set -uo pipefail
cli=$1
rounds=${2:-20}
command -v strace >/dev/null || { echo "fault-sweep: strace is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# LeakSanitizer cannot run under ptrace (sanitizer builds).
export ASAN_OPTIONS=detect_leaks=0

injected=0 signals=0 failures=0
fail() { failures=$((failures + 1)); echo "FAULT-SWEEP FAILURE: $*"; }
no_temporary_files() { ! compgen -G "$work/.xordecode-*" >/dev/null; }

head -c $((3 * 1024 * 1024 + 4321)) /dev/urandom > source.bin
printf 'the previous output\n' > old.bin
"$cli" -o expected.bin 5A source.bin || { echo "fault-sweep: the reference decode failed"; exit 1; }

# The previous output belongs to another user with a private mode, so that
# replacing it calls fchown and fchmod too.
fresh_output() {
  cp old.bin decode.bin
  chown 65534:65534 decode.bin 2>/dev/null
  chmod 0640 decode.bin
}

# Checks one decode's aftermath; $1 = exit status, $2 = what was done.
check_outcome() {
  local status=$1 what=$2
  no_temporary_files || { fail "$what: temporary file left"; rm -f "$work"/.xordecode-*; }
  if cmp -s decode.bin old.bin; then
    [ "$status" -ne 0 ] || fail "$what: exit 0 but the output is the old one"
  elif cmp -s decode.bin expected.bin; then
    # Only a failure after the output is in place may report on a new output.
    if [ "$status" -ne 0 ] && [ "$status" -lt 128 ] && ! grep -q "could not be confirmed on disk" err.txt; then
      fail "$what: exit $status but the output was replaced: $(cat err.txt)"
    fi
  else
    fail "$what: the output is neither the old nor the new content (exit $status)"
  fi
}

for call in read write fsync rename openat linkat fchmod fchown; do
  fresh_output
  strace -o trace.txt -e trace="$call" "$cli" 5A source.bin 2>/dev/null
  total=$(grep -c "^$call(" trace.txt)
  echo "fault-sweep: $call: $total calls"
  for ((n = 1; n <= total; n++)); do
    fresh_output
    strace -o /dev/null -e trace="$call" -e inject="$call:error=EIO:when=$n" "$cli" 5A source.bin 2>err.txt
    status=$?
    injected=$((injected + 1))
    check_outcome "$status" "$call #$n of $total failing with EIO"
  done
done
echo "fault-sweep: $injected failed calls injected"

# Signals at random moments of a decode large enough to take a while.
head -c $((128 * 1024 * 1024)) /dev/urandom > source.bin
"$cli" -o expected.bin 5A source.bin || exit 1
finished=0 stopped=0
for ((round = 0; round < rounds; round++)); do
  signal=$(shuf -n1 -e INT TERM HUP)
  delay=$(printf '0.%03d' $((RANDOM % 400)))
  fresh_output
  # A background job of a script starts with INT ignored, which the decode
  # keeps; a terminal's Ctrl-C reaches a foreground one with its default.
  env --default-signal=INT "$cli" 5A source.bin 2>err.txt &
  pid=$!
  sleep "$delay"
  kill -s "$signal" "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  signals=$((signals + 1))
  case $status in
    0) finished=$((finished + 1)) ;;
    129 | 130 | 143) stopped=$((stopped + 1)) ;;
    *) fail "SIG$signal after ${delay}s: exit $status: $(cat err.txt)" ;;
  esac
  check_outcome "$status" "SIG$signal after ${delay}s"
done
echo "fault-sweep: $signals signals sent ($stopped stopped the decode, $finished came after it ended)"
echo "fault-sweep: $failures failures found"
test "$failures" -eq 0
