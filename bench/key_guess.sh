#!/usr/bin/env bash
# The key guess's accuracy and speed on a corpus made at benchmark time:
# installs what the corpus is made with (lame, sox), builds the batch tool and
# the Google Benchmark in Release, and runs bench/key_guess_corpus.py.
# Usage: bash bench/key_guess.sh [--seed N] [--dump FILE] [--misses] [--keep DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
missing=()
command -v lame >/dev/null || missing+=(lame)
command -v sox >/dev/null || missing+=(sox)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -q --no-install-recommends "${missing[@]}" libsox-fmt-all
  else sudo apt-get install -y -q --no-install-recommends "${missing[@]}" libsox-fmt-all; fi
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DXORDECODE_BUILD_TESTS=OFF
cmake --build build-bench -j "$(nproc)" --target key_guess_batch key_guess_bench
python3 bench/key_guess_corpus.py --batch build-bench/bench/key_guess_batch "$@"
