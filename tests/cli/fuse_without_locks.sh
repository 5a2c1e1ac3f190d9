#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Decodes on a FUSE pass-through whose flock succeeds for everyone, as on
# some FUSE, 9p and network file systems, mounted in a mount namespace of its
# own. A decode is held while its named temporary file exists (its source is a
# FIFO fed half-way); meanwhile one decode writes another output in the same
# folder and one the same output. None may remove another's file: all three
# finish with their own content. Then a killed decode's leftover is removed
# by the next decode into the same output.
# Usage: fuse_without_locks.sh XORDECODE_CLI PASSTHROUGH NO_UNNAMED_FILES
# Exits 77 (skipped) where FUSE cannot be mounted here.
set -uo pipefail
cli=$1 passthrough=$2 no_unnamed_files=$3

if [ -z "${XORDECODE_IN_OWN_MOUNTS:-}" ]; then
  if ! { exec 9<>/dev/fuse; } 2>/dev/null; then
    echo "fuse-without-locks: SKIPPED: /dev/fuse cannot be opened here"
    exit 77
  fi
  exec 9>&-
  XORDECODE_IN_OWN_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
  echo "fuse-without-locks: SKIPPED: no mount namespace here (unshare -m)"
  exit 77
fi

source "$(dirname "$0")/../support/checks.sh"
work=$(mktemp -d)
fuse_pid=
writer_open=0
cleanup() {
  [ "$writer_open" -eq 0 ] || exec 3>&-
  for pid in $(jobs -p); do [ "$pid" = "$fuse_pid" ] || kill -9 "$pid" 2>/dev/null; done
  # The pass-through serves until it is unmounted: a mount point whose
  # server is gone cannot be removed from here.
  umount "$work/mnt" 2>/dev/null
  [ -z "$fuse_pid" ] || { kill "$fuse_pid" 2>/dev/null; wait "$fuse_pid" 2>/dev/null; }
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/mnt" "$work/backing"
# The pass-through shows the whole tree under the mount point.
"$passthrough" -f "$work/mnt" 2>"$work/fuse.log" &
fuse_pid=$!
if ! eventually mountpoint -q "$work/mnt"; then
  echo "fuse-without-locks: SKIPPED: the pass-through could not be mounted: $(cat "$work/fuse.log")"
  exit 77
fi
run=$work/mnt$work/backing
cd "$run" || exit 1
head -c $((1024 * 1024)) /dev/urandom > "$work/backing/source.bin"
head -c 4096 /dev/urandom > other.bin
"$cli" -o "$work/expected-5A.bin" 5A "$work/backing/source.bin" || exit 1
"$cli" -o "$work/expected-33.bin" 33 other.bin || exit 1
temporary_file() { compgen -G "$run/.xordecode-*"; }
temporary_files() { temporary_file >/dev/null; }
# A decode's file is marked as its own once the sticky bit it is made with
# is gone; before that only its age tells a leftover.
marked_temporary_file() {
  local file
  file=$(temporary_file | head -n1) && [ -n "$file" ] && [ $((0$(stat -c %a "$file") & 01000)) -eq 0 ]
}
no_temporary_files() { ! temporary_files; }
named() { LD_PRELOAD=$no_unnamed_files "$@"; }

# The fixture is what it claims: a second holder's flock succeeds too.
check "flock on the pass-through locks nothing" flock -n "$run/other.bin" flock -n -o "$run/other.bin" true

mkfifo "$work/feed"
LD_PRELOAD=$no_unnamed_files "$cli" -o out.bin 5A - < "$work/feed" 2>"$work/held.err" &
held=$!
exec 3>"$work/feed"
writer_open=1
head -c $((512 * 1024)) "$work/backing/source.bin" >&3
check "the held decode has its named temporary file" eventually temporary_files
held_file=$(temporary_file | head -n1)

named "$cli" -o other.out 33 other.bin 2>"$work/other.err"
check "a decode into another output succeeds" test $? -eq 0
check "and leaves the held decode's file" test -f "$held_file"
named "$cli" -o out.bin 33 other.bin 2>"$work/same.err"
check "a decode into the same output succeeds" test $? -eq 0
check "and leaves the held decode's file too" test -f "$held_file"
check "its output is its own" cmp -s out.bin "$work/expected-33.bin"

tail -c +$((512 * 1024 + 1)) "$work/backing/source.bin" >&3
exec 3>&-
writer_open=0
wait "$held"
check "the held decode finishes: $(cat "$work/held.err")" test $? -eq 0
check "with its own output" cmp -s out.bin "$work/expected-5A.bin"
check "the other output is the other decode's" cmp -s other.out "$work/expected-33.bin"
check "no temporary file is left" no_temporary_files

# A decode killed outright leaves its file; the next into the same output
# removes it, even though its lock would have been free all along.
LD_PRELOAD=$no_unnamed_files "$cli" -o out.bin 5A - < "$work/feed" 2>/dev/null &
killed=$!
exec 3>"$work/feed"
writer_open=1
head -c 4096 "$work/backing/source.bin" >&3
check "the decode to kill has its named, marked temporary file" eventually marked_temporary_file
kill -9 "$killed"
wait "$killed" 2>/dev/null
exec 3>&-
writer_open=0
check "the killed decode left its file" temporary_files
named "$cli" -o out.bin 33 other.bin
check "the next decode into the same output succeeds" test $? -eq 0
check "and removed the leftover" no_temporary_files

cd /
checks_summary "fuse-without-locks"
