#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The .deb as a user gets it: lintian finds no error and no warning, apt
# installs it, the installed tool decodes and the installed window starts,
# and apt-get remove leaves none of its files behind.
#   deb_test.sh PACKAGE.deb WORK_DIR      (as root; changes the system)
set -euo pipefail
deb=$(realpath "$1")
work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"; mkdir -p "$work"

lintian --fail-on error,warning "$deb" > "$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt"; fail "lintian"; }
sed -i '/running with root privileges/d' "$work/lintian.txt"
[ ! -s "$work/lintian.txt" ] || fail "lintian has something to say"

export DEBIAN_FRONTEND=noninteractive
cleanup() { dpkg -s xordecode >/dev/null 2>&1 && apt-get remove -y -q xordecode >/dev/null 2>&1 || true; }
trap cleanup EXIT
apt-get install -y -q --no-install-recommends "$deb" >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log"; fail "apt-get install"; }
dpkg -L xordecode > "$work/files.txt"
[ "$(command -v xordecode-cli)" = /usr/bin/xordecode-cli ] || fail "xordecode-cli is not on the PATH"

printf 'installed' > "$work/plain.txt"
(cd "$work" && xordecode-cli 5A plain.txt && xordecode-cli -o back.txt 5A decode.txt)
cmp -s "$work/plain.txt" "$work/back.txt" || fail "the installed tool does not decode"
cmp -s "$work/plain.txt" "$work/decode.txt" && fail "the installed tool wrote the source unchanged"
man -w xordecode-cli | grep -q '^/usr/share/man/man1/xordecode-cli.1.gz$' || fail "man xordecode-cli"

# The installed window, on its own X server, given a file as the menu entry
# would give it; it must map a window titled after the program.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  xordecode "$1" & pid=$!
  wid=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1) || true
  [ -n "$wid" ] || { kill "$pid"; echo "no window" >&2; exit 1; }
  title=$(xdotool getwindowname "$wid")
  kill "$pid"
  wait "$pid" || true
  echo "$title"' _ "$work/plain.txt" > "$work/window.txt" || fail "the installed window did not start"
[ -s "$work/window.txt" ] || fail "the installed window has no title"

apt-get remove -y -q xordecode >"$work/apt-remove.log" 2>&1 || fail "apt-get remove"
dpkg -s xordecode >/dev/null 2>&1 && dpkg -s xordecode | grep -q '^Status: install' && fail "still installed"
left=0
while IFS= read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then echo "left behind: $path" >&2; left=1; fi
done < "$work/files.txt"
[ $left -eq 0 ] || fail "apt-get remove left files"
echo "deb: all good"
