#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets of the pure key rules with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer on) and runs each for SECONDS (default 20).
# Corpora are kept in build-fuzz/corpus-*, so that later runs start further on.
# Usage: bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
out=build-fuzz
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I.)
for target in parse_key_text_fuzz decoded_file_name_fuzz xor_bytes_fuzz; do
  if [ ! -x "$out/$target" ] || [ "tests/fuzz/$target.cpp" -nt "$out/$target" ] || [ rules/key_rules.cpp -nt "$out/$target" ]; then
    clang++ "${flags[@]}" "tests/fuzz/$target.cpp" rules/key_rules.cpp -o "$out/$target"
  fi
done
for target in parse_key_text_fuzz decoded_file_name_fuzz xor_bytes_fuzz; do
  mkdir -p "$out/corpus-$target"
  "$out/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus-$target" 2>"$out/$target.log" \
    || { tail -n 40 "$out/$target.log"; echo "fuzz: $target FAILED"; exit 1; }
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$target.log" | grep -o '[0-9]*$')
  echo "fuzz: $target: $runs runs in ${seconds}s, no failure"
done
