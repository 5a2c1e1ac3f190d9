#!/usr/bin/env bash
# Installs everything xordecode needs to build, test and benchmark on Debian 12.
# --windows adds the MinGW-w64 cross compilers and Wine for the Windows builds.
set -euo pipefail

packages=(
  build-essential cmake
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  qt6-base-dev qt6-base-dev-tools xvfb xauth fonts-liberation
  openbox xdotool x11-utils imagemagick
  strace time python3
  libacl1-dev acl
  clang libclang-rt-14-dev
)

if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine64)
  # The 32-bit build, and the fonts the Win32 window is laid out for.
  packages+=(g++-mingw-w64-i686-posix fonts-wine)
fi

run_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

export DEBIAN_FRONTEND=noninteractive
run_as_root apt-get update -q
run_as_root apt-get install -y -q --no-install-recommends "${packages[@]}"
