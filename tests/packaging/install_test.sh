#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake --install into a scratch prefix: every file in its place, the desktop
# entry and the AppStream metainfo valid and paired, the man pages render
# without warnings and agree with --help, the completion completes names with
# spaces in an interactive bash, and the installed tool decodes.
#   install_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
# A failure says where: most steps print nothing of their own when they fail.
trap 'echo "$(basename "$0"):$LINENO: failed: $BASH_COMMAND" >&2' ERR
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
desktop=share/applications/org.xordecode.xordecode.desktop
for f in bin/xordecode bin/xordecode-cli $desktop \
         share/metainfo/org.xordecode.xordecode.metainfo.xml share/man/man1/xordecode-cli.1 share/man/man1/xordecode.1 \
         share/bash-completion/completions/xordecode-cli; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/xordecode.png
  [ -f "$icon" ] || fail "no ${size}px icon"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not ${size}x${size}: $(file "$icon")"
done

desktop-file-validate "$prefix/$desktop"
grep -qx 'Exec=xordecode %f' "$prefix/$desktop" || fail "Exec line"
metainfo=$prefix/share/metainfo/org.xordecode.xordecode.metainfo.xml
appstreamcli validate --no-net "$metainfo"
# Software centres pair the entry with the metainfo by name: <id>.desktop, the <launchable>.
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ "$(basename "$desktop")" = "$id.desktop" ] && [ "$launchable" = "$id.desktop" ] ||
  fail "desktop entry $(basename "$desktop"), metainfo id $id, launchable $launchable"
version=$("$prefix/bin/xordecode-cli" --version | head -1 | cut -d' ' -f2)
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/org.xordecode.xordecode.metainfo.xml" || fail "metainfo release is not $version"

for page in xordecode-cli xordecode; do
  # man's warnings (-ww) go to standard error: there must be none.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" SIGNALS EXAMPLES "SEE ALSO"; do
  grep -q "^\.SH $section\$\|^\.SH \"$section\"\$" "$prefix/share/man/man1/xordecode-cli.1" || fail "xordecode-cli.1 has no $section"
done

python3 "$here/man_help_test.py" "$prefix/bin/xordecode-cli" "$prefix/share/man/man1/xordecode-cli.1"
# What the window's page must tell: its keys and its settings file.
for text in Ctrl+O Ctrl+G Shift+F10 .config/xordecode/xordecode.conf; do
  grep -qF -- "$text" "$prefix/share/man/man1/xordecode.1" || fail "xordecode.1 does not mention $text"
done

python3 "$here/completion_test.py" "$prefix/share/bash-completion/completions/xordecode-cli" "$work/completion"

printf 'hello' > "$work/plain.txt"
(cd "$work" && "$prefix/bin/xordecode-cli" 5A plain.txt && "$prefix/bin/xordecode-cli" -o back.txt 5A decode.txt)
cmp "$work/plain.txt" "$work/back.txt" || fail "installed tool does not decode"
echo "install: all good"
