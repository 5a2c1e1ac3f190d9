#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs all tests: once in a
# normal build (with the Windows programs, 64- and 32-bit, the decoding and the
# key guess of the command-line tool among them, checked under Wine), once
# under AddressSanitizer and UndefinedBehaviorSanitizer.
# Stages that do not need each other run side by side: the Wine sessions are
# made (the 32-bit Wine fetched) while the four builds compile together, and
# the fuzz targets run beside the sanitizer build's tests. The times of the
# stages are printed at the end; a failed background stage shows its log.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
logs=$PWD/build-logs
rm -rf "$logs"
mkdir -p "$logs"
start_all=$SECONDS

declare -A pids
times=()
# stage NAME COMMAND...: runs it here and records its time.
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  times+=("$(printf '%-26s %4d s' "$name" $((SECONDS - start)))")
}
# background NAME COMMAND...: starts it, its output into build-logs/NAME.log.
background() {
  local name=$1
  shift
  (
    start=$SECONDS
    status=0
    "$@" >"$logs/$name.log" 2>&1 || status=$?
    echo $((SECONDS - start)) >"$logs/$name.time"
    exit "$status"
  ) &
  pids[$name]=$!
}
# finish NAME...: waits for background stages; the first failed one ends the run.
finish() {
  local name
  for name in "$@"; do
    local pid=${pids[$name]}
    unset "pids[$name]"  # a finished one's number may be a stranger's by the end
    if ! wait "$pid"; then
      tail -n 60 "$logs/$name.log"
      echo "test.sh: stage $name failed (log: build-logs/$name.log)"
      exit 1
    fi
    times+=("$(printf '%-26s %4d s (beside others)' "$name" "$(cat "$logs/$name.time")")")
  done
}
print_times() {
  echo "test.sh: stage times"
  printf '  %s\n' "${times[@]}"
  echo "  total                      $((SECONDS - start_all)) s"
}

stage install-deps bash scripts/install-deps.sh --windows

# One Wine session (display, prefix, kept-alive wineserver) for all 64-bit
# Windows tests and one for all 32-bit ones; the first run on a machine
# fetches and unpacks the 32-bit Wine (tests/win32/wine32_root.sh).
export XORDECODE_WINE_SESSION=$PWD/build-windows/wine-session
export XORDECODE_WINE32_SESSION=$PWD/build-windows-i686/wine-session
stop_sessions() {
  bash tests/win32/wine_session.sh stop "$XORDECODE_WINE_SESSION" || true
  bash tests/win32/wine_session.sh stop "$XORDECODE_WINE32_SESSION" || true
}
# Background stages end with the run, whichever way it ends.
kill_background() {
  local pid
  for pid in "${pids[@]}"; do pkill -P "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
}
trap 'kill_background; stop_sessions' EXIT
background wine-session-64 bash tests/win32/wine_session.sh start "$XORDECODE_WINE_SESSION"
background wine-session-32 bash tests/win32/wine_session.sh start "$XORDECODE_WINE32_SESSION" i686

# The Windows builds with their unit tests, which run under Wine from the
# Linux build's ctest.
windows_build() {  # windows_build DIR TOOLCHAIN WERROR
  cmake -S . -B "$1" -DCMAKE_TOOLCHAIN_FILE="$2" -DCMAKE_BUILD_TYPE=Release -DXORDECODE_BUILD_UI=OFF \
    -DXORDECODE_BUILD_TESTS=ON -DXORDECODE_BUILD_BENCH=OFF -DXORDECODE_WERROR="$3"
  cmake --build "$1" -j "$jobs"
}
sanitize_build() {
  # No benchmarks: the normal build compiles them, and none is a test.
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXORDECODE_SANITIZE=ON -DXORDECODE_BUILD_BENCH=OFF \
    -DXORDECODE_WERROR="$werror"
  cmake --build build-sanitize -j "$jobs"
}
native_build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DXORDECODE_WERROR="$werror" \
    -DXORDECODE_WINDOWS_CLI="$PWD/build-windows/cli/xordecode-cli.exe" -DXORDECODE_WINDOWS_BUILD="$PWD/build-windows" \
    -DXORDECODE_WINDOWS_CLI_I686="$PWD/build-windows-i686/cli/xordecode-cli.exe" \
    -DXORDECODE_WINDOWS_BUILD_I686="$PWD/build-windows-i686"
  cmake --build build -j "$jobs"
}
background build-windows-x86_64 windows_build build-windows cmake/mingw-w64-x86_64.cmake "$werror"
# -Werror always: the warnings that only this target's compiler gives.
background build-windows-i686 windows_build build-windows-i686 cmake/mingw-w64-i686.cmake ON
background build-sanitize sanitize_build
stage build native_build
finish build-windows-x86_64 build-windows-i686 wine-session-64 wine-session-32

stage ctest ctest --test-dir build --output-on-failure -j "$jobs"
stop_sessions

finish build-sanitize
# A short run of each fuzz target of the pure rules; README: longer runs.
background fuzz bash scripts/fuzz.sh 20
stage ctest-sanitize ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
finish fuzz
cat "$logs/fuzz.log"
print_times
