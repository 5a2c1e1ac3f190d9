#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs everything xordecode needs to build, test and benchmark on Debian 12.
# --windows adds the MinGW-w64 cross compilers and Wine for the Windows builds.
set -euo pipefail

packages=(
  build-essential cmake ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  qt6-base-dev qt6-base-dev-tools xvfb xauth fonts-liberation
  openbox xdotool x11-utils libxtst6 imagemagick
  strace time python3
  libacl1-dev acl
  # A FUSE pass-through whose locks do nothing, built by the tests.
  fuse3 libfuse3-dev pkg-config
  clang libclang-rt-14-dev
  # Packaging and checking what is installed.
  desktop-file-utils appstream lintian dpkg-dev fakeroot zip unzip blhc
  # The completion is tried with bash-completion loaded, as users have it.
  bash-completion
)

if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine64)
  # The 32-bit build, and the fonts the Win32 window is laid out for.
  packages+=(g++-mingw-w64-i686-posix fonts-wine)
  # The MSI, and reading the executables' resources.
  packages+=(wixl msitools icoutils)
  # Authenticode signing, and the test's throw-away certificate.
  packages+=(osslsigncode openssl)
  # The 32-bit Wine runs under qemu-i386 (tests/win32/wine32_root.sh), which
  # must come from backports: bookworm's 7.2 takes about a minute of CPU to
  # start each Wine process.
  backports=1
fi

run_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# bookworm-backports from the archive this machine already uses (a mirror or
# a snapshot), added once; apt prefers it only where asked with -t.
enable_backports() {
  local list=/etc/apt/sources.list.d/xordecode-backports.sources uri
  [ -f "$list" ] && return
  uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v RS= -F '\n' '{
          u = ""; s = 0
          for (i = 1; i <= NF; i++) {
            if ($i ~ /^URIs:/) { split($i, w, " "); u = w[2] }
            if ($i ~ /^Suites:.* bookworm( |$)/) s = 1
          }
          if (s && u != "") { print u; exit } }')
  if [ -z "$uri" ]; then
    uri=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
  fi
  uri=${uri:-http://deb.debian.org/debian}
  run_as_root tee "$list" >/dev/null <<SOURCES
Types: deb
URIs: $uri
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
}

# all_installed: every package, and the backports' qemu-user where it is
# needed, is installed already (a quick look at dpkg's status, no network).
all_installed() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null) || return 1
  [ "$(grep -c '^ii' <<<"$status")" -eq "${#packages[@]}" ] || return 1
  if [ -n "${backports:-}" ]; then
    dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' qemu-user 2>/dev/null | grep -q '^ii .*bpo' || return 1
  fi
}
if all_installed; then
  echo "install-deps: everything is installed already"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if [ -n "${backports:-}" ]; then enable_backports; fi
run_as_root apt-get update -q
run_as_root apt-get install -y -q --no-install-recommends "${packages[@]}"
if [ -n "${backports:-}" ]; then
  # qemu-user is the static qemu-i386 there; without the binfmt package, which
  # would hand every 32-bit program on this machine to qemu.
  run_as_root apt-get install -y -q --no-install-recommends -t bookworm-backports qemu-user
fi
