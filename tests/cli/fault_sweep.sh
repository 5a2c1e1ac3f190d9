#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fault-injection sweep, in the manner of the I/O-error suites of the
# databases: for each system call a decode makes that can fail, fail its
# 1st, 2nd, ... N-th call in turn (strace -e inject) and check what is left:
# the old output byte for byte (or, for a failure after the output was put in
# place, the new one with a message saying so), no temporary file, and a
# non-zero exit for every failure that mattered. Then SIGKILL at every
# system call of a decode, once on unnamed temporary files and once on named
# ones (NO_UNNAMED_FILES, a preloaded library, takes O_TMPFILE away): the old
# or the complete new output with its owner, mode and ACL, and nothing left
# over once the next decode into the same output ran. Then a signal sweep: INT,
# TERM and HUP at random moments of a large decode, with the same checks.
# Usage: fault_sweep.sh XORDECODE_CLI [SIGNAL_ROUNDS [NO_UNNAMED_FILES]]
set -uo pipefail
cli=$1
rounds=${2:-20}
no_unnamed_files=${3:-}
command -v strace >/dev/null || { echo "fault-sweep: strace is not installed"; exit 1; }
has_acl=0
command -v setfacl >/dev/null && has_acl=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# LeakSanitizer cannot run under ptrace (sanitizer builds).
export ASAN_OPTIONS=detect_leaks=0

injected=0 killed=0 signals=0 failures=0
fail() { failures=$((failures + 1)); echo "FAULT-SWEEP FAILURE: $*"; }
no_temporary_files() { ! compgen -G "$work/.xordecode-*" >/dev/null; }

head -c $((3 * 1024 * 1024 + 4321)) /dev/urandom > source.bin
printf 'the previous output\n' > old.bin
"$cli" -o expected.bin 5A source.bin || { echo "fault-sweep: the reference decode failed"; exit 1; }

# The previous output belongs to another user, with a mode that lets only
# its group (root's) write and an ACL entry, so that replacing it calls
# fchown, fsetxattr and fchmod too.
fresh_output() {
  rm -f decode.bin
  cp old.bin decode.bin
  chown 65534:0 decode.bin 2>/dev/null
  chmod 0660 decode.bin
  [ "$has_acl" -eq 0 ] || setfacl -m u:2001:r decode.bin
}
# Owner, group, mode and ACL of a file, as one text.
attributes() {
  stat -c '%u:%g %a' "$1"
  [ "$has_acl" -eq 0 ] || getfacl -c -n -p "$1" 2>/dev/null
}

# Checks one decode's aftermath; $1 = exit status, $2 = what was done;
# $3 = "narrower" when the output may have lost its group's and others'
# permissions (the ACL could not be copied).
check_no_temporary_files() {
  no_temporary_files || { fail "$1: temporary file left"; rm -f "$work"/.xordecode-*; }
}
check_outcome() {
  local status=$1 what=$2 attributes_may=${3:-same}
  if [ "$(attributes decode.bin)" != "$expected_attributes" ]; then
    if [ "$attributes_may" != narrower ] || [ "$(stat -c '%a' decode.bin)" != 600 ]; then
      fail "$what: owner, mode or ACL changed: $(attributes decode.bin | tr '\n' ' ')"
    fi
  fi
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

fresh_output
expected_attributes=$(attributes decode.bin)
for call in read pread64 write fsync renameat openat linkat flock fcntl fchmod fchown fsetxattr fremovexattr inotify_init1 unlinkat; do
  fresh_output
  strace -o trace.txt -e trace="$call" "$cli" 5A source.bin 2>/dev/null
  total=$(grep -c "^$call(" trace.txt)
  echo "fault-sweep: $call: $total calls"
  for ((n = 1; n <= total; n++)); do
    fresh_output
    strace -o /dev/null -e trace="$call" -e inject="$call:error=EIO:when=$n" "$cli" 5A source.bin 2>err.txt
    status=$?
    injected=$((injected + 1))
    if [ "$call" = fsetxattr ]; then may=narrower; else may=same; fi
    check_no_temporary_files "$call #$n of $total failing with EIO"
    check_outcome "$status" "$call #$n of $total failing with EIO" "$may"
  done
done
echo "fault-sweep: $injected failed calls injected"

# SIGKILL at every call of a decode, on both kinds of temporary file. A
# killed decode may leave a named temporary file; the next decode into the
# same output must remove it.
for branch in unnamed named; do
  preload=()
  if [ "$branch" = named ]; then
    [ -n "$no_unnamed_files" ] || { echo "fault-sweep: no library to take unnamed files away"; break; }
    preload=(-E "LD_PRELOAD=$no_unnamed_files")
  fi
  fresh_output
  strace -o trace.txt -qq "${preload[@]}" "$cli" 5A source.bin 2>/dev/null
  if [ "$branch" = named ] && ! grep -q 'O_CREAT|O_EXCL.*= [0-9]' trace.txt; then
    fail "named branch: no named temporary file was created"
  fi
  mapfile -t calls < <(sed -n 's/^\([a-z_0-9]*\)(.*/\1/p' trace.txt | sort | uniq -c | awk '{print $2 ":" $1}')
  runs=0 left=0
  for entry in "${calls[@]}"; do
    call=${entry%%:*} total=${entry##*:}
    for ((n = 1; n <= total; n++)); do
      fresh_output
      # In a subshell of its own, which keeps the shell's "Killed" notice quiet.
      (strace -o /dev/null -qq "${preload[@]}" -e trace="$call" -e inject="$call:signal=KILL:when=$n" \
        "$cli" 5A source.bin 2>err.txt; exit $?) 2>/dev/null
      status=$?
      killed=$((killed + 1)) runs=$((runs + 1))
      compgen -G "$work/.xordecode-*" >/dev/null && left=$((left + 1))
      check_outcome "$status" "$branch: SIGKILL at $call #$n of $total"
      # The next decode into the same output clears what the killed one left.
      "$cli" 5A source.bin 2>/dev/null || fail "$branch: the decode after $call #$n failed"
      # Killed at the very call that marks a new named file, it leaves an
      # unmarked one, known as a leftover only once 10 s old (a running
      # decode may be in that instant): aged here rather than waited for.
      if [ "$call" = fsetxattr ] && [ "$branch" = named ] && ! no_temporary_files; then
        touch -d '-1 minute' "$work"/.xordecode-*
        "$cli" 5A source.bin 2>/dev/null || fail "$branch: the decode after the aged $call #$n failed"
      fi
      check_no_temporary_files "$branch: the decode after SIGKILL at $call #$n of $total"
    done
  done
  echo "fault-sweep: $branch temporary files: $runs decodes killed at each call ($left left a temporary file until the next decode)"
done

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
  check_no_temporary_files "SIG$signal after ${delay}s"
  check_outcome "$status" "SIG$signal after ${delay}s"
done
echo "fault-sweep: $signals signals sent ($stopped stopped the decode, $finished came after it ended)"
echo "fault-sweep: $failures failures found"
test "$failures" -eq 0
