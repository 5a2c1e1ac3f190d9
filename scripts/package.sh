#!/usr/bin/env bash
# Builds the release artefacts in dist/ from the builds that scripts/test.sh
# makes (build, build-windows, build-windows-i686), bringing them up to date
# first:
#   xordecode_VERSION_amd64.deb, xordecode-VERSION-win64.msi,
#   xordecode-VERSION-win64.zip, xordecode-VERSION-win32.zip
# Options: --deb, --msi, --zip pick some of them (default: all).
#   XORDECODE_MSI_VERSION=X.Y.Z builds the MSI as that version (tests use it
#   to make an upgrade).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$root/dist
linux_build=${XORDECODE_LINUX_BUILD:-$root/build}
win64_build=${XORDECODE_WIN64_BUILD:-$root/build-windows}
win32_build=${XORDECODE_WIN32_BUILD:-$root/build-windows-i686}

want_deb=0 want_msi=0 want_zip=0
for arg in "$@"; do
  case $arg in
    --deb) want_deb=1 ;;
    --msi) want_msi=1 ;;
    --zip) want_zip=1 ;;
    *) echo "usage: package.sh [--deb] [--msi] [--zip]" >&2; exit 2 ;;
  esac
done
if [ $((want_deb + want_msi + want_zip)) -eq 0 ]; then want_deb=1 want_msi=1 want_zip=1; fi

cache_value() {  # cache_value BUILD NAME
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}
need_build() {
  [ -f "$1/CMakeCache.txt" ] || { echo "package.sh: no build in $1 (run scripts/test.sh first)" >&2; exit 1; }
}

mkdir -p "$dist"

make_deb() {
  need_build "$linux_build"
  cmake --build "$linux_build" --target xordecode xordecode-cli xordecode_icons -j "$(nproc)" >/dev/null
  local version homepage maintainer arch stage doc deb
  version=$(cache_value "$linux_build" CMAKE_PROJECT_VERSION)
  homepage=$(cache_value "$linux_build" XORDECODE_HOMEPAGE)
  maintainer="The xordecode authors <maintainers@xordecode.org>"
  arch=$(dpkg --print-architecture)
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' RETURN
  DESTDIR=$stage/root cmake --install "$linux_build" --prefix /usr --strip >/dev/null
  doc=$stage/root/usr/share/doc/xordecode
  mkdir -p "$doc"
  sed "s|@XORDECODE_HOMEPAGE@|$homepage|" packaging/debian/copyright > "$doc/copyright"
  sed -e "s|@VERSION@|$version|" -e "s|@MAINTAINER@|$maintainer|" packaging/debian/changelog | gzip -9n > "$doc/changelog.gz"
  find "$stage/root/usr/share/man" -type f -name '*.1' -exec gzip -9n {} +
  # dpkg-shlibdeps wants a source package's control file to stand beside it.
  mkdir -p "$stage/debian" "$stage/root/DEBIAN"
  printf 'Source: xordecode\n\nPackage: xordecode\nArchitecture: any\n' > "$stage/debian/control"
  local depends
  depends=$(cd "$stage" && dpkg-shlibdeps -O -e root/usr/bin/xordecode -e root/usr/bin/xordecode-cli 2>/dev/null |
            sed -n 's/^shlibs:Depends=//p')
  local size
  size=$(du -sk --exclude=DEBIAN "$stage/root" | cut -f1)
  sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
      -e "s|@SIZE@|$size|" -e "s|@DEPENDS@|$depends|" -e "s|@XORDECODE_HOMEPAGE@|$homepage|" \
      packaging/debian/control > "$stage/root/DEBIAN/control"
  (cd "$stage/root" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
  chmod -R u+rwX,go+rX,go-w "$stage/root"
  deb=$dist/xordecode_${version}_${arch}.deb
  dpkg-deb --root-owner-group -Zxz --build "$stage/root" "$deb" >/dev/null
  echo "$deb"
}

if [ $want_deb -eq 1 ]; then make_deb; fi
