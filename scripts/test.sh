#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the dependencies, builds everything and runs all tests: once in a
# normal build (with the Windows programs, 64- and 32-bit, the decoding and the
# key guess of the command-line tool among them, checked under Wine), once
# under AddressSanitizer and UndefinedBehaviorSanitizer.
# The builds (CMakePresets.json) run one after another, each with as many jobs
# as the machine has cores, and no test runs beside a compile: many tests time
# what they drive. Only the Wine sessions are made (the 32-bit Wine fetched)
# beside the builds. The times of the stages are printed at the end; a failed
# background stage shows its log.
set -euo pipefail
# Each background stage in a process group of its own, ended whole.
set -m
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
# background NAME COMMAND...: starts it in its own process group, its output
# into build-logs/NAME.log.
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
# Background stages end with the run, whichever way it ends: their whole
# process groups, with every compiler or Wine process they started.
kill_background() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
}
trap 'kill_background; stop_sessions' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
background wine-session-64 bash tests/win32/wine_session.sh start "$XORDECODE_WINE_SESSION"
background wine-session-32 bash tests/win32/wine_session.sh start "$XORDECODE_WINE32_SESSION" i686

# The presets build with Ninja: a build folder configured with Makefiles
# before that loses its cache, and only that (build-windows* hold the Wine
# sessions' folders).
for dir in build build-sanitize build-windows build-windows-i686; do
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
done
# The Windows builds with their unit tests, which run under Wine from the
# Linux build's ctest.
# build PRESET WERROR: configures and builds one of CMakePresets.json's builds.
build() {
  cmake --preset "$1" -DXORDECODE_WERROR="$2" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}
stage build-windows-x86_64 build windows-x86_64 "$werror"
# -Werror always: the warnings that only this target's compiler gives.
stage build-windows-i686 build windows-i686 ON
stage build build linux "$werror"
stage build-sanitize build sanitize "$werror"
# The fuzz targets are built here, not beside the tests; they run at the end.
stage build-fuzz bash scripts/fuzz.sh --build-only
finish wine-session-64 wine-session-32

stage ctest ctest --preset linux -j "$jobs"
# The .deb, MSI and zips from these builds, installed and run.
stage packaging bash tests/packaging/run.sh
stop_sessions

stage ctest-sanitize ctest --preset sanitize -j "$jobs"
# A short run of each fuzz target of the pure rules; docs/development.md: longer runs.
stage fuzz bash scripts/fuzz.sh 20
print_times
