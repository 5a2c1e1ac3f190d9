#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks in Release and runs them: XorBytes against memcpy,
# then whole processes side by side on files in /dev/shm, then a plot of
# throughput against file size into docs/performance.png, then the fixed
# cost of one small file (bench/file_cost.py).
# Usage: bash bench/run.sh [--sizes 1M,64M,1G,5G] [--rounds N]
#        bash bench/run.sh --block-size [bench/block_size.py's options]
#          (only the decode's block sizes against dd: seven builds and
#          1 GiB files in /dev/shm and on disk, about 20 minutes)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--block-size" ]; then
  shift
  exec python3 bench/block_size.py "$@"
fi

bash scripts/install-deps.sh
if ! command -v gnuplot >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -q --no-install-recommends gnuplot-nox; else sudo apt-get install -y -q --no-install-recommends gnuplot-nox; fi
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DXORDECODE_BUILD_TESTS=OFF
cmake --build build-bench -j "$(nproc)" --target xor_bytes_bench whole_file_decode xordecode-cli

echo "== XorBytes against memcpy (median of 5 repetitions)"
build-bench/bench/xor_bytes_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  2>/dev/null | grep -E '^Benchmark|_median'

echo "== Whole processes on /dev/shm"
data=build-bench/throughput.dat
python3 bench/compare_tools.py --cli build-bench/cli/xordecode-cli --whole build-bench/bench/whole_file_decode \
  --data "$data" "$@"
gnuplot -e "datafile='$data'; outfile='docs/performance.png'" bench/throughput.gp
echo "plot written to docs/performance.png"

echo "== The fixed cost of one small file (tmpfs and the disk under build-bench)"
python3 bench/file_cost.py --cli build-bench/cli/xordecode-cli --disk build-bench
