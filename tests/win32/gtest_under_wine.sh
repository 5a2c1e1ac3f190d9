#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a GoogleTest program of the Windows build under Wine. Passes only when
# the program ran tests and all passed: a program Wine could not start fails.
# Usage: gtest_under_wine.sh TEST_EXE
set -uo pipefail
exe=$1
work=$(mktemp -d)
trap 'wine_env_cleanup; rm -rf "$work"' EXIT
source "$(dirname "$0")/wine_env.sh"

(cd "$work" && "$WINE" "$exe" --gtest_brief=1) >"$work/out" 2>&1
status=$?
tr -d '\r' <"$work/out"
if [ "$status" -ne 0 ] || ! tr -d '\r' <"$work/out" | grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.$'; then
  echo "gtest_under_wine: $(basename "$exe") failed (exit status $status)"
  exit 1
fi
