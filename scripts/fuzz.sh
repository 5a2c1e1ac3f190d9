#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets of the pure rules (CMake, -DXORDECODE_FUZZ=ON,
# clang with AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for
# SECONDS (default 20), as many at once as the machine has cores. Corpora are kept in build-fuzz/corpus-*, so that later
# runs start further on.
# Usage: bash scripts/fuzz.sh [SECONDS]
#        bash scripts/fuzz.sh --build-only   (builds them, runs none)
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [ "${1:-}" = --build-only ]; then build_only=1; shift; fi
seconds=${1:-20}
out=build-fuzz
mkdir -p "$out"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# A folder configured before the build used Ninja is configured afresh.
if [ -f "$out/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$out/CMakeCache.txt"; then
  rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
fi
cmake -S . -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXORDECODE_FUZZ=ON \
  -DXORDECODE_BUILD_UI=OFF -DXORDECODE_BUILD_TESTS=OFF -DXORDECODE_BUILD_BENCH=OFF "${launcher[@]}" >"$out/configure.log" \
  || { cat "$out/configure.log"; exit 1; }
cmake --build "$out" --target fuzz_targets -j "$(nproc)"
if [ "$build_only" = 1 ]; then exit 0; fi
# The key guess looks at up to 4 KiB; its target takes twice that, to cover
# any length a caller might hand it. Each target is one process on one core:
# as many run at once as the machine has cores.
# fuzz_one NAME MAX_LEN: runs one target for SECONDS; its log in build-fuzz/NAME.log.
fuzz_one() {
  local name=$1 max_len=$2 runs
  mkdir -p "$out/corpus-$name"
  "$out/tests/fuzz/$name" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$out/" \
    "$out/corpus-$name" 2>"$out/$name.log" \
    || { tail -n 40 "$out/$name.log"; echo "fuzz: $name FAILED"; return 1; }
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name.log" | grep -o '[0-9]*$')
  echo "fuzz: $name: $runs runs in ${seconds}s, no failure"
}
pids=()
failed=0
for target in parse_key_text_fuzz:4096 decoded_file_name_fuzz:4096 xor_bytes_fuzz:4096 key_guess_fuzz:8192; do
  if [ "${#pids[@]}" -ge "$(nproc)" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
  fuzz_one "${target%:*}" "${target#*:}" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
