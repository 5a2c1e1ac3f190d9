#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake --install into a scratch prefix: every file in its place, the desktop
# entry and the AppStream metainfo valid, the man pages render without
# warnings, the completion completes, and the installed tool decodes.
#   install_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/xordecode bin/xordecode-cli share/applications/xordecode.desktop \
         share/metainfo/org.xordecode.xordecode.metainfo.xml share/man/man1/xordecode-cli.1 share/man/man1/xordecode.1 \
         share/bash-completion/completions/xordecode-cli; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/xordecode.png
  [ -f "$icon" ] || fail "no ${size}px icon"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not ${size}x${size}: $(file "$icon")"
done

desktop-file-validate "$prefix/share/applications/xordecode.desktop"
grep -qx 'Exec=xordecode %f' "$prefix/share/applications/xordecode.desktop" || fail "Exec line"
appstreamcli validate --no-net "$prefix/share/metainfo/org.xordecode.xordecode.metainfo.xml"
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

# Completion as bash would ask for it.
completed=$(bash -c '
  source "$1"
  COMP_WORDS=(xordecode-cli --ver); COMP_CWORD=1; _xordecode_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(xordecode-cli --top); COMP_CWORD=1; _xordecode_cli; echo "${COMPREPLY[*]}"' _ \
  "$prefix/share/bash-completion/completions/xordecode-cli")
[ "$completed" = $'--version\n--top' ] || fail "completion gave: $completed"

printf 'hello' > "$work/plain.txt"
(cd "$work" && "$prefix/bin/xordecode-cli" 5A plain.txt && "$prefix/bin/xordecode-cli" -o back.txt 5A decode.txt)
cmp "$work/plain.txt" "$work/back.txt" || fail "installed tool does not decode"
echo "install: all good"
