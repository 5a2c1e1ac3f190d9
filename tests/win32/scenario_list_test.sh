#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that form1_driver.exe --list names the scenarios given, in order:
# the tests made of the list and the driver's table agree.
# Usage: scenario_list_test.sh FORM1_DRIVER_EXE SCENARIO...
set -uo pipefail
driver=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
trap 'wine_env_cleanup' EXIT
source "$here/wine_env.sh"
listed=$("$WINE" "$driver" --list | tr -d '\r')
expected=$(printf '%s\n' "$@")
if [ "$listed" != "$expected" ]; then
  echo "the driver lists other scenarios than the tests:"
  diff <(echo "$expected") <(echo "$listed")
  exit 1
fi
echo "scenario_list_test: the driver lists the $# scenarios the tests run"
