#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release artefacts in dist/ from the builds that scripts/test.sh
# makes (build-windows, build-windows-i686), bringing them up to date first,
# and the .deb from a build of its own (build-deb) made the way Debian builds
# packages: dpkg-buildflags' hardened flags, the C++ runtime shared, every
# command in its log (build-deb/build.log, for blhc):
#   xordecode_VERSION_amd64.deb, xordecode-VERSION-win64.msi,
#   xordecode-VERSION-win64.zip, xordecode-VERSION-win32.zip
# Options: --deb, --msi, --zip pick some of them (default: all).
#   XORDECODE_MSI_VERSION=X.Y.Z builds the MSI as that version (tests use it
#   to make an upgrade).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=${XORDECODE_DIST:-$root/dist}
deb_build=${XORDECODE_DEB_BUILD:-$root/build-deb}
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

# The package's build, from scratch each time so that its log shows how every
# object in the package was made. Flags as debhelper passes them: the build
# type None adds none of CMake's own. Position-independent executables are
# asked for outright (-fPIE, -pie), not left to the compiler's default.
build_for_deb() {
  local flags
  flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)
  (
    # blhc reads a build log from the line where dpkg-buildpackage names the
    # architecture: the log starts as such a log would.
    echo "dpkg-buildpackage: info: host architecture $(dpkg --print-architecture)"
    eval "$flags"
    cmake -S . -B "$deb_build" -DCMAKE_BUILD_TYPE=None -DCMAKE_VERBOSE_MAKEFILE=ON \
      -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS -fPIE" -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS -fPIE" \
      -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS -fPIE -pie" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
      -DXORDECODE_STATIC_CXX_RUNTIME=OFF -DXORDECODE_BUILD_TESTS=OFF -DXORDECODE_BUILD_BENCH=OFF
    cmake --build "$deb_build" --clean-first --target xordecode xordecode-cli xordecode_icons -j "$(nproc)"
  ) > "$deb_build.log" 2>&1 || { tail -n 40 "$deb_build.log" >&2; echo "package.sh: the .deb's build failed" >&2; exit 1; }
  mv "$deb_build.log" "$deb_build/build.log"
}

make_deb() {
  build_for_deb
  local version homepage maintainer arch stage doc deb
  version=$(cache_value "$deb_build" CMAKE_PROJECT_VERSION)
  homepage=$(cache_value "$deb_build" XORDECODE_HOMEPAGE)
  maintainer=$(cache_value "$deb_build" XORDECODE_MAINTAINER)
  arch=$(dpkg --print-architecture)
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' RETURN
  DESTDIR=$stage/root cmake --install "$deb_build" --prefix /usr --strip >/dev/null
  # As dh_strip leaves them: no compiler version notes either.
  strip --remove-section=.comment --remove-section=.note "$stage/root/usr/bin/"*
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

build_windows() {  # build_windows BUILD: both programs, up to date
  need_build "$1"
  cmake --build "$1" --target xordecode xordecode-cli -j "$(nproc)" >/dev/null
}

make_msi() {
  build_windows "$win64_build"
  local version msi
  version=${XORDECODE_MSI_VERSION:-$(cache_value "$win64_build" CMAKE_PROJECT_VERSION)}
  msi=$dist/xordecode-$version-win64.msi
  local bin
  bin=$(mktemp -d)
  # wixl takes the files by names relative to the folder it runs in.
  cp "$win64_build/ui/win32/xordecode.exe" "$win64_build/cli/xordecode-cli.exe" "$win64_build/data/icons/xordecode.ico" \
     packaging/windows/xordecode.wxs "$bin/"
  cp LICENSE "$bin/LICENSE.txt"
  (cd "$bin" && wixl -a x64 -D Version="$version" -D BinDir=. -D LicenseFile=LICENSE.txt -D IconFile=xordecode.ico \
                    -o "$msi" xordecode.wxs)
  rm -rf "$bin"
  echo "$msi"
}

make_zip() {  # make_zip BUILD ARCH
  build_windows "$1"
  local version stage zip
  version=$(cache_value "$1" CMAKE_PROJECT_VERSION)
  zip=$dist/xordecode-$version-$2.zip
  stage=$(mktemp -d)
  mkdir "$stage/xordecode-$version-$2"
  cp "$1/ui/win32/xordecode.exe" "$1/cli/xordecode-cli.exe" "$stage/xordecode-$version-$2/"
  sed 's/$/\r/' LICENSE > "$stage/xordecode-$version-$2/LICENSE.txt"
  sed -e "s/@VERSION@/$version/" -e 's/$/\r/' packaging/windows/README.txt > "$stage/xordecode-$version-$2/README.txt"
  rm -f "$zip"
  (cd "$stage" && zip -q -X -r "$zip" "xordecode-$version-$2")
  rm -rf "$stage"
  echo "$zip"
}

if [ $want_deb -eq 1 ]; then make_deb; fi
if [ $want_msi -eq 1 ]; then make_msi; fi
if [ $want_zip -eq 1 ]; then make_zip "$win64_build" win64; make_zip "$win32_build" win32; fi
