#!/usr/bin/env bash
# Makes (once) and prints the folder of a 32-bit Wine that runs here under
# qemu-i386: this kind of machine cannot execute 32-bit code itself. Debian's
# i386 Wine of the host's Wine version, with its i386 libraries, is fetched by
# a private apt configuration and unpacked into the folder: nothing is
# installed into the system (wine32:i386 there would replace the `wine` that
# the 64-bit tests use). The host's wineserver64 of the same version serves it.
#   wine32_root.sh [ROOT]   default: $XORDECODE_WINE32_ROOT, else a per-user cache
# Safe to run in parallel (a lock) and again (a finished folder is kept).
set -euo pipefail

fail() { echo "wine32_root: $*" >&2; exit 1; }
command -v qemu-i386 >/dev/null || fail "qemu-i386 not found (scripts/install-deps.sh --windows installs it)"
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || fail "$wineserver not found (install wine64)"
version=$(dpkg-query -W -f '${Version}' wine64)
root=${1:-${XORDECODE_WINE32_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/xordecode/wine32-$version}}
root=$(realpath -m "$root")
stamp="$root/.xordecode-ready"

mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
if [ -f "$stamp" ]; then
  echo "$root"
  exit 0
fi

[ -e "$root" ] && fail "$root exists but is not a finished 32-bit Wine; remove it"
# Made beside it and moved in place once complete: an interrupted run leaves
# no half folder that a later one would take for finished.
build=$root.partial
apt_dir=$root.apt
rm -rf "$build" "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$build"
: >"$apt_dir/status"
# The host's own archive addresses (its sources), everything else private: an
# empty package database, so that apt fetches every library the i386 Wine needs.
apt_options=(
  -o Dir::State="$apt_dir" -o Dir::State::Lists="$apt_dir/lists" -o Dir::State::status="$apt_dir/status"
  -o Dir::Cache="$apt_dir" -o Dir::Cache::Archives="$apt_dir/archives"
  -o APT::Architecture=i386 -o APT::Architectures=i386 -o Debug::NoLocking=1
  -q -y --no-install-recommends
)
apt-get "${apt_options[@]}" update >"$apt_dir/update.log" 2>&1 \
  || { cat "$apt_dir/update.log" >&2; fail "apt-get update failed"; }
apt-get "${apt_options[@]}" --download-only install "wine32=$version" "libwine=$version" >"$apt_dir/fetch.log" 2>&1 \
  || { cat "$apt_dir/fetch.log" >&2; fail "the i386 Wine packages could not be fetched"; }
for deb in "$apt_dir"/archives/*.deb; do dpkg-deb -x "$deb" "$build"; done

# What the packages' install scripts would have done:
# Wine re-executes <bindir>/wine for each process: that must be qemu again.
bindir=/usr/lib/wine
mv "$build$bindir/wine" "$build$bindir/wine.real"
cat >"$build$bindir/wine" <<LOADER
#!/bin/sh
WINELOADERNOEXEC=1 exec qemu-i386 -L '$root' -0 '$root$bindir/wine' '$root$bindir/wine.real' "\$@"
LOADER
chmod +x "$build$bindir/wine"
# libwine's: MinGW's zlib marked as a Wine builtin (kernel32.dll needs it).
zlib=$build/usr/i686-w64-mingw32/lib/zlib1.dll
{
  head -c 64 "$zlib"
  printf 'Wine builtin DLL'
  head -c 16 /dev/zero
  tail -c +97 "$zlib"
} >"$build/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
# libc-bin's: the guest's own library cache, else it finds the host's
# /usr/lib32 libraries first and misses FreeType.
[ -f "$build/etc/ld.so.conf" ] || echo 'include /etc/ld.so.conf.d/*.conf' >"$build/etc/ld.so.conf"
ldconfig -r "$build"

rm -rf "$apt_dir"
touch "$build/.xordecode-ready"
mv "$build" "$root"
echo "$root"
