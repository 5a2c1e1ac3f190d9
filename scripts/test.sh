#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs all tests: once in a
# normal build (with the Windows command-line tool's decoding and key guess
# checked under Wine), once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --windows

jobs=$(nproc)
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DXORDECODE_BUILD_UI=OFF -DXORDECODE_BUILD_TESTS=OFF -DXORDECODE_BUILD_BENCH=OFF -DXORDECODE_WERROR="$werror"
cmake --build build-windows -j "$jobs"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DXORDECODE_WERROR="$werror" \
  -DXORDECODE_WINDOWS_CLI="$PWD/build-windows/cli/xordecode-cli.exe"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXORDECODE_SANITIZE=ON -DXORDECODE_WERROR="$werror"
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
