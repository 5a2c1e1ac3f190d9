#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packaging stage of scripts/test.sh: builds every artefact with
# scripts/package.sh from the builds already made, then checks each one as a
# user would get it. The .deb is installed and removed in a throw-away copy of
# the system (as root); nothing is left in ~/.local or ~/.config.
set -euo pipefail
# A failure says where: most steps print nothing of their own when they fail.
trap 'echo "$(basename "$0"):$LINENO: failed: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/../.."
work=$PWD/build/packaging-test
rm -rf "$work"; mkdir -p "$work"
bash scripts/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' build/CMakeCache.txt)
ls -l dist/

bash tests/packaging/deb_test.sh "dist/xordecode_${version}_$(dpkg --print-architecture).deb" "$work/deb" build-deb/build.log
bash tests/packaging/resources_test.sh "$version" build-windows/cli/xordecode-cli.exe build-windows/ui/win32/xordecode.exe \
  build-windows-i686/cli/xordecode-cli.exe build-windows-i686/ui/win32/xordecode.exe

# Another build of the same version, and an MSI one patch level up, for the upgrades.
# quietly PACKAGE.SH-ARGS...: their output shown only when they fail
quietly() { "$@" >"$work/quiet.log" 2>&1 || { cat "$work/quiet.log" >&2; return 1; }; }
XORDECODE_DIST=$work/rebuilt quietly bash scripts/package.sh --msi
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
XORDECODE_MSI_VERSION=$newer XORDECODE_DIST=$work/newer quietly bash scripts/package.sh --msi
bash tests/packaging/msi_test.sh "dist/xordecode-$version-win64.msi" "$work/rebuilt/xordecode-$version-win64.msi" \
  "$work/newer/xordecode-$newer-win64.msi" "$newer" "$work/msi"

# The installer's window, clicked through.
bash tests/packaging/msi_ui_test.sh "dist/xordecode-$version-win64.msi" "$work/msi-ui"

# Authenticode signing with a certificate made for the test.
bash tests/packaging/sign_test.sh "$work/sign"

# The zips' programs run in the test command's Wine sessions, 64- and 32-bit.
bash tests/packaging/zip_test.sh "dist/xordecode-$version-win64.zip" "$work/zip64" "${XORDECODE_WINE_SESSION:-}"
bash tests/packaging/zip_test.sh "dist/xordecode-$version-win32.zip" "$work/zip32" "${XORDECODE_WINE32_SESSION:-}"
echo "packaging: all good"
