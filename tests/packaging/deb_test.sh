#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The .deb as a user gets it: lintian finds no error, no warning and nothing
# about hardening, apt installs it, the installed tool decodes and the
# installed window starts, and apt-get remove leaves none of its files behind.
# All of that happens in a throw-away copy of this system: an overlay of / in
# a mount and process namespace of its own, its changes kept in a tmpfs that
# vanishes with the namespace, however the test ends. The host's package
# database is compared before and after: an installed xordecode stays.
# With the package's build log, blhc checks that it was built hardened.
#   deb_test.sh PACKAGE.deb WORK_DIR [BUILD_LOG]      (as root)
set -euo pipefail
# A failure says where: most steps print nothing of their own when they fail.
trap 'echo "$(basename "$0"):$LINENO: failed: $BASH_COMMAND" >&2' ERR

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs inside the copy, chrooted into it; WORK is the host's work folder.
in_root() {  # in_root DEB WORK
  set -euo pipefail
  local deb=$1 work=$2
  fail() { echo "FAIL: $*" >&2; exit 1; }
  export DEBIAN_FRONTEND=noninteractive HOME=/root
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
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    xordecode "$1" & pid=$!
    wid=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1) || true
    [ -n "$wid" ] || { kill "$pid"; echo "no window" >&2; exit 1; }
    title=$(xdotool getwindowname "$wid")
    kill "$pid"
    wait "$pid" || true
    echo "$title"' _ "$work/plain.txt" > "$work/window.txt" || fail "the installed window did not start"
  [ -s "$work/window.txt" ] || fail "the installed window has no title"

  apt-get remove -y -q xordecode >"$work/apt-remove.log" 2>&1 || fail "apt-get remove"
  if dpkg -s xordecode 2>/dev/null | grep -q '^Status: install'; then fail "still installed"; fi
  local left=0 path
  while IFS= read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then echo "left behind: $path" >&2; left=1; fi
  done < "$work/files.txt"
  [ $left -eq 0 ] || fail "apt-get remove left files"
}

# Runs in the new mount and PID namespaces: builds the copy and enters it.
# Nothing mounted here is seen outside, and it all goes when the last process
# of the namespace ends.
in_namespace() {  # in_namespace DEB WORK
  set -euo pipefail
  local deb=$1 work=$2 top=$2/overlay
  mkdir -p "$top"
  mount -t tmpfs -o size=2g,mode=0755 xordecode-deb-test "$top"
  mkdir "$top/upper" "$top/scratch" "$top/root"
  mount -t overlay xordecode-deb-test -o "lowerdir=/,upperdir=$top/upper,workdir=$top/scratch" "$top/root"
  local root=$top/root
  # An overlay of / shows only the root file system: the package database and
  # the programs must be on it, or the copy is no copy.
  [ -s "$root/var/lib/dpkg/status" ] && [ -x "$root/usr/bin/apt-get" ] ||
    fail "/var or /usr is not on the root file system; cannot make a copy of this system"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --rbind /sys "$root/sys"
  mount -t tmpfs -o mode=1777 tmp "$root/tmp"
  # The work folder is the host's, so that the logs stay.
  mkdir -p "$root$work"
  mount --bind "$work" "$root$work"
  chroot "$root" /bin/bash -c "$(declare -f in_root); in_root \"\$@\"" _ "$deb" "$work"
}

case ${1:-} in
  --in-namespace) shift; in_namespace "$@"; exit ;;
esac

deb=$(realpath "$1")
work=$(realpath -m "$2")
build_log=${3:+$(realpath "$3")}
rm -rf "$work"; mkdir -p "$work"

# lintian at its most talkative: no error, no warning, and among the
# informational and pedantic tags none about hardening.
# lintian leaves a cache of ELF facts in /tmp (mldbm-elf-*), whatever
# TMPDIR says: the ones this run adds are removed.
before=$(ls -d /tmp/mldbm-elf-* 2>/dev/null || true)
lintian --pedantic -I --fail-on error,warning "$deb" > "$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt"; fail "lintian"; }
for cache in /tmp/mldbm-elf-*; do
  if [ -e "$cache" ] && ! grep -qxF "$cache" <<<"$before"; then rm -f "$cache"; fi
done
sed -i '/running with root privileges/d' "$work/lintian.txt"
if grep -E '^[EW]:|hardening' "$work/lintian.txt"; then fail "lintian has something to say"; fi
# blhc reads the package's build log: every compile and link line carries
# dpkg-buildflags' hardening flags.
if [ -n "$build_log" ]; then
  blhc --all --arch="$(dpkg --print-architecture)" "$build_log" > "$work/blhc.txt" 2>&1 || { cat "$work/blhc.txt"; fail "blhc"; }
  [ ! -s "$work/blhc.txt" ] || { cat "$work/blhc.txt"; fail "blhc has something to say"; }
fi

# What the host has: xordecode's state and the whole package database.
host_state() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' xordecode 2>/dev/null || echo "xordecode: not known"
  sha256sum /var/lib/dpkg/status
  ls -l /usr/bin/xordecode /usr/bin/xordecode-cli 2>&1 || true
}
host_state > "$work/host-before.txt"

cp "$deb" "$work/package.deb"
# --kill-child: the copy's processes end with unshare; unshare, which ignores
# INT and TERM while it waits, is killed when a signal ends this script.
unshare --mount --pid --fork --kill-child --propagation private \
  bash "$(realpath "$0")" --in-namespace "$work/package.deb" "$work" & inside=$!
trap 'kill -KILL "$inside" 2>/dev/null || true' INT TERM HUP
status=0
wait "$inside" || status=$?
trap - INT TERM HUP
# Interrupted: the copy is being taken down; the host is compared once it is gone.
if [ $status -gt 128 ]; then wait "$inside" 2>/dev/null || true; fi

host_state > "$work/host-after.txt"
cmp -s "$work/host-before.txt" "$work/host-after.txt" ||
  { diff "$work/host-before.txt" "$work/host-after.txt" >&2 || true; fail "the host's packages changed"; }
[ $status -eq 0 ] || fail "the package in the throw-away system (status $status)"
echo "deb: all good (host's packages untouched: $(head -1 "$work/host-after.txt"))"
