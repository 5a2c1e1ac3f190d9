#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Win32 window under Wine on a virtual display and drives it through
# one scenario of form1_driver.exe, RUNS times in a row (default 1), each run
# in a fresh work folder.
# Usage: window_test.sh XORDECODE_EXE FORM1_DRIVER_EXE SCENARIO [RUNS]
set -uo pipefail
exe=$1
driver=$2
scenario=$3
runs=${4:-1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# The large sparse source of the progress checks lives in memory when it can.
large=$(mktemp -d -p "$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
cleanup() {
  wine_env_cleanup
  rm -rf "$work" "$large"
}
trap cleanup EXIT
source "$here/wine_env.sh"

failed=0
for run in $(seq "$runs"); do
  rm -rf "${work:?}/run" "${large:?}"/*
  mkdir -p "$work/run"
  if "$WINE" "$driver" "$(wine_path "$exe")" "$(wine_path "$work/run")" "$(wine_path "$large")" "$scenario" \
      >"$work/out" 2>"$work/err"; then
    echo "run $run: $(tail -n1 "$work/out")"
    grep '^note ' "$work/out"
  else
    failed=$((failed + 1))
    echo "run $run FAILED:"
    grep -v '^ok ' "$work/out"
    # Wine's own notes (a volume label it cannot read) are not the driver's.
    grep -v 'FS volume label' "$work/err"
  fi
done
echo "window_test: $scenario: $((runs - failed)) of $runs runs passed"
test "$failed" -eq 0
