#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs all tests: once in a
# normal build (with the Windows programs, the decoding and the key guess of
# the command-line tool among them, checked under Wine), once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --windows

jobs=$(nproc)
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi

# Its unit tests, too: they run under Wine from the Linux build's ctest.
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DXORDECODE_BUILD_UI=OFF -DXORDECODE_BUILD_TESTS=ON -DXORDECODE_BUILD_BENCH=OFF -DXORDECODE_WERROR="$werror"
cmake --build build-windows -j "$jobs"
# The 32-bit build is compiled and linked only (this machine cannot run 32-bit code).
cmake -S . -B build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DXORDECODE_BUILD_UI=OFF -DXORDECODE_BUILD_TESTS=OFF -DXORDECODE_BUILD_BENCH=OFF -DXORDECODE_WERROR=ON
cmake --build build-windows-i686 -j "$jobs"
# One Wine session (display, prefix, kept-alive wineserver) for all Windows tests.
export XORDECODE_WINE_SESSION=$PWD/build-windows/wine-session
trap 'bash tests/win32/wine_session.sh stop "$XORDECODE_WINE_SESSION"' EXIT
bash tests/win32/wine_session.sh start "$XORDECODE_WINE_SESSION"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DXORDECODE_WERROR="$werror" \
  -DXORDECODE_WINDOWS_CLI="$PWD/build-windows/cli/xordecode-cli.exe" -DXORDECODE_WINDOWS_BUILD="$PWD/build-windows"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
bash tests/win32/wine_session.sh stop "$XORDECODE_WINE_SESSION"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXORDECODE_SANITIZE=ON -DXORDECODE_WERROR="$werror"
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# A short run of each fuzz target of the key rules; README: longer runs.
bash scripts/fuzz.sh 20
