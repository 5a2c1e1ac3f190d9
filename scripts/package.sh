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
# Signing: given a certificate, both Windows programs (in the MSI and the
# zips) and the MSI are signed with Authenticode (osslsigncode):
#   XORDECODE_SIGN_CERT=CERT.pem XORDECODE_SIGN_KEY=KEY.pem, or
#   XORDECODE_SIGN_PKCS12=FILE.p12; either with XORDECODE_SIGN_PASSWORD_FILE
#   for a key's password;
#   XORDECODE_SIGN_TIMESTAMP_URL: the RFC 3161 time-stamping server
#   (default http://timestamp.digicert.com; empty: no time-stamp, for tests:
#   such a signature expires with the certificate).
# Without a certificate nothing is signed, and it says so.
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

# Every temporary folder lives under one, removed however the script ends:
# done, failed, or stopped by Ctrl-C or kill.
tmp_root=$(mktemp -d)
trap 'rm -rf "$tmp_root"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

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
  stage=$(mktemp -d -p "$tmp_root")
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
  rm -rf "$stage"
  echo "$deb"
}

build_windows() {  # build_windows BUILD: both programs, up to date
  need_build "$1"
  cmake --build "$1" --target xordecode xordecode-cli -j "$(nproc)" >/dev/null
}

sign_args=()
if [ -n "${XORDECODE_SIGN_PKCS12:-}" ]; then
  sign_args=(-pkcs12 "$XORDECODE_SIGN_PKCS12")
elif [ -n "${XORDECODE_SIGN_CERT:-}${XORDECODE_SIGN_KEY:-}" ]; then
  if [ -z "${XORDECODE_SIGN_CERT:-}" ] || [ -z "${XORDECODE_SIGN_KEY:-}" ]; then
    echo "package.sh: XORDECODE_SIGN_CERT and XORDECODE_SIGN_KEY go together" >&2
    exit 2
  fi
  sign_args=(-certs "$XORDECODE_SIGN_CERT" -key "$XORDECODE_SIGN_KEY")
fi
if [ ${#sign_args[@]} -gt 0 ] && [ -n "${XORDECODE_SIGN_PASSWORD_FILE:-}" ]; then
  sign_args+=(-readpass "$XORDECODE_SIGN_PASSWORD_FILE")
fi
timestamp_url=${XORDECODE_SIGN_TIMESTAMP_URL-http://timestamp.digicert.com}
signed=()
sign() {  # sign FILE DESCRIPTION URL: Authenticode-signs FILE in place, if there is a certificate
  [ ${#sign_args[@]} -gt 0 ] || return 0
  local ts=()
  if [ -n "$timestamp_url" ]; then ts=(-ts "$timestamp_url"); fi
  if ! osslsigncode sign "${sign_args[@]}" -h sha256 -n "$2" -i "$3" "${ts[@]}" -in "$1" -out "$1.signed" >/dev/null; then
    rm -f "$1.signed"
    echo "package.sh: signing $1 failed" >&2
    # Signed without the time-stamp, does it work? Then the server is to blame.
    if [ -n "$timestamp_url" ] &&
       osslsigncode sign "${sign_args[@]}" -h sha256 -in "$1" -out "$1.signed" >/dev/null 2>&1; then
      echo "package.sh: the time-stamping server $timestamp_url could not be reached or refused; set XORDECODE_SIGN_TIMESTAMP_URL to another server, or empty to sign without a time-stamp (not for a release)" >&2
    fi
    rm -f "$1.signed"
    exit 1
  fi
  mv "$1.signed" "$1"
  signed+=("$1")
}
# stage_windows BUILD DIR EDITION WHERE: the programs (signed), LICENSE.txt and
# README.txt, with Windows line ends, in DIR
stage_windows() {
  local version homepage
  version=$(cache_value "$1" CMAKE_PROJECT_VERSION)
  homepage=$(cache_value "$1" XORDECODE_HOMEPAGE)
  cp "$1/ui/win32/xordecode.exe" "$1/cli/xordecode-cli.exe" "$2/"
  sign "$2/xordecode.exe" xordecode "$homepage"
  sign "$2/xordecode-cli.exe" "xordecode command-line tool" "$homepage"
  sed 's/$/\r/' LICENSE > "$2/LICENSE.txt"
  # From the environment: awk -v would read the backslashes of a Windows path as escapes.
  VERSION=$version EDITION=$3 WHERE=$4 awk '
    $0 == "@WHERE@" { n = split(ENVIRON["WHERE"], lines, "\n"); for (i = 1; i <= n; i++) print lines[i] "\r"; next }
    { gsub(/@VERSION@/, ENVIRON["VERSION"]); gsub(/@EDITION@/, ENVIRON["EDITION"]); print $0 "\r" }' \
    packaging/windows/README.txt > "$2/README.txt"
}

make_msi() {
  build_windows "$win64_build"
  local version msi homepage upgrade_code
  version=${XORDECODE_MSI_VERSION:-$(cache_value "$win64_build" CMAKE_PROJECT_VERSION)}
  homepage=$(cache_value "$win64_build" XORDECODE_HOMEPAGE)
  msi=$dist/xordecode-$version-win64.msi
  local bin
  bin=$(mktemp -d -p "$tmp_root")
  stage_windows "$win64_build" "$bin" installer \
    'Installed in C:\Program Files\xordecode (or the folder chosen during setup).
Setup puts that folder on PATH unless "Add the command-line tool to PATH"
was turned off: xordecode-cli then runs from any new Command Prompt.'
  # wixl takes the files by names relative to the folder it runs in.
  cp "$win64_build/data/icons/xordecode.ico" packaging/windows/xordecode.wxs packaging/windows/Environment.idt "$bin/"
  rm -f "$msi"
  (cd "$bin" && wixl -a x64 -D Version="$version" -D BinDir=. -D LicenseFile=LICENSE.txt -D ReadmeFile=README.txt \
                    -D IconFile=xordecode.ico -D Homepage="$homepage" -o "$msi" xordecode.wxs)
  # What wixl has no element for. The PATH entry, written and removed with
  # its feature:
  (cd "$bin" && msibuild "$msi" -i Environment.idt)
  msibuild "$msi" -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)"
  msibuild "$msi" -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)"
  # The installer's window: its pages as dialog tables.
  python3 packaging/windows/msi_ui.py "$version" LICENSE "$bin/ui"
  (cd "$bin/ui" && for table in *.idt; do msibuild "$msi" -i "$table"; done)
  local query
  while IFS= read -r query; do msibuild "$msi" -q "$query"; done < "$bin/ui/ui.sql"
  # An installed copy of this very version is upgraded too (the version range
  # includes its upper end), so a rebuilt MSI replaces it rather than
  # installing beside it. The range's attributes are part of its key: the row
  # is replaced, not updated.
  upgrade_code=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F '\t' '$1 == "UpgradeCode" { print $2 }')
  msibuild "$msi" -q "DELETE FROM Upgrade WHERE ActionProperty = 'WIX_UPGRADE_DETECTED'"
  msibuild "$msi" -q "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty) VALUES ('$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED')"
  sign "$msi" "xordecode $version setup" "$homepage"
  rm -rf "$bin"
  echo "$msi"
}

make_zip() {  # make_zip BUILD ARCH
  build_windows "$1"
  local version stage zip
  version=$(cache_value "$1" CMAKE_PROJECT_VERSION)
  zip=$dist/xordecode-$version-$2.zip
  stage=$(mktemp -d -p "$tmp_root")
  mkdir "$stage/xordecode-$version-$2"
  stage_windows "$1" "$stage/xordecode-$version-$2" portable \
    'Nothing needs installing: unpack the folder anywhere and run the programs.'
  rm -f "$zip"
  (cd "$stage" && zip -q -X -r "$zip" "xordecode-$version-$2")
  rm -rf "$stage"
  echo "$zip"
}

if [ $want_deb -eq 1 ]; then make_deb; fi
if [ $want_msi -eq 1 ]; then make_msi; fi
if [ $want_zip -eq 1 ]; then make_zip "$win64_build" win64; make_zip "$win32_build" win32; fi
if [ $((want_msi + want_zip)) -gt 0 ]; then
  if [ ${#sign_args[@]} -eq 0 ]; then
    echo "package.sh: NOT SIGNED: no certificate given (XORDECODE_SIGN_CERT and XORDECODE_SIGN_KEY, or XORDECODE_SIGN_PKCS12)" >&2
  else
    if [ -n "$timestamp_url" ]; then
      echo "package.sh: signed ${#signed[@]} files, time-stamped by $timestamp_url" >&2
    else
      echo "package.sh: signed ${#signed[@]} files without a time-stamp (XORDECODE_SIGN_TIMESTAMP_URL is empty): the signatures expire with the certificate" >&2
    fi
  fi
fi
