#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each layer's include path shows the layers below it and none above: a file
# given the include path of LAYER compiles with an include of each layer it may
# use, and fails on each layer above it, for want of the header.
#   layering_test.sh CXX LAYER INCLUDE_DIR... -- ALLOWED_HEADER... -- REFUSED_HEADER...
set -euo pipefail
cxx=$1 layer=$2
shift 2
flags=()
while [ "$1" != -- ]; do flags+=("-I$1"); shift; done
shift
allowed=()
while [ "$1" != -- ]; do allowed+=("$1"); shift; done
shift
refused=("$@")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
for header in "${allowed[@]}"; do
  printf '#include "%s"\n' "$header" >"$work/allowed.cpp"
  "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" "$work/allowed.cpp" 2>"$work/log" \
    || { cat "$work/log"; echo "FAIL: $layer cannot include $header"; exit 1; }
done
for header in "${refused[@]}"; do
  printf '#include "%s"\n' "$header" >"$work/refused.cpp"
  if "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" "$work/refused.cpp" 2>"$work/log"; then
    echo "FAIL: $layer can include $header, a layer above it"; exit 1
  fi
  grep -q "$header: No such file" "$work/log" || { cat "$work/log"; echo "FAIL: $layer: $header failed otherwise"; exit 1; }
done
echo "$layer: includes ${allowed[*]}; not ${refused[*]}"
