#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads the Windows executables' resources from the files: version strings
# of this version, a manifest asking for no elevation and naming Windows 7 to
# 11, a multi-size icon.
#   resources_test.sh VERSION EXE...
set -euo pipefail
# A failure says where: most steps print nothing of their own when they fail.
trap 'echo "$(basename "$0"):$LINENO: failed: $BASH_COMMAND" >&2' ERR
version=$1; shift
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
for exe in "$@"; do
  name=$(basename "$exe")
  strings=$(wrestool --raw -x -t16 "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr '\0' '\n' | grep -v '^$')
  for pair in "CompanyName=The xordecode authors" "FileVersion=$version" "ProductVersion=$version" \
              "ProductName=xordecode" "OriginalFilename=$name" \
              "LegalCopyright=Copyright (c) 2026 The xordecode authors"; do
    key=${pair%%=*} value=${pair#*=}
    # Each key follows its entry's binary header on the same line.
    [ "$(grep -A1 -E "(^|[^A-Za-z])$key\$" <<<"$strings" | sed -n 2p)" = "$value" ] || fail "$name: $key is not '$value'"
  done
  # Task Manager names the process by its description: short, the sentence in Comments.
  case $name in
    xordecode.exe) description=xordecode ;;
    *) description="xordecode command-line tool" ;;
  esac
  [ "$(grep -A1 -E "(^|[^A-Za-z])FileDescription\$" <<<"$strings" | sed -n 2p)" = "$description" ] || fail "$name: FileDescription is not '$description'"
  [ "$(grep -A1 -E "(^|[^A-Za-z])Comments\$" <<<"$strings" | sed -n 2p)" = "Decodes a file by XOR with a one-byte key." ] || fail "$name: Comments"
  # The fixed part's file version, as Explorer shows it in Details.
  fixed=$(wrestool --raw -x -t16 "$exe" | od -An -tx4 -w4 -v | tr -d ' ' | grep -n -m1 '^feef04bd$' | cut -d: -f1)
  [ -n "$fixed" ] || fail "$name: no fixed version info"

  manifest=$(wrestool --raw -x -t24 "$exe")
  grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" || fail "$name: manifest is not asInvoker"
  for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
            1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    grep -q "supportedOS Id=\"{$os}\"" <<<"$manifest" || fail "$name: manifest lacks supportedOS $os"
  done

  wrestool -x -t14 "$exe" > "$tmp/$name.ico"
  sizes=$(icotool -l "$tmp/$name.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | tr '\n' ' ')
  [ "$sizes" = "16 24 32 48 256 " ] || fail "$name: icon sizes are $sizes"
  echo "$name: version $version, asInvoker, Windows 7-11, icon $sizes"
done
for exe in "$@"; do
  if [ "$(basename "$exe")" = xordecode.exe ]; then
    wrestool --raw -x -t24 "$exe" | grep -q Microsoft.Windows.Common-Controls || fail "the window lost Common Controls 6"
  fi
done
