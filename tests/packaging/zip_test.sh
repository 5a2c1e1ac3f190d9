#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A portable zip unpacked as a user would: both programs, the licence and the
# README in one folder, and the tool decodes under Wine.
#   zip_test.sh ZIP WORK_DIR [SESSION]   (SESSION: a wine_session.sh directory
#   whose Wine runs the programs; without it they are only unpacked)
set -euo pipefail
# A failure says where: most steps print nothing of their own when they fail.
trap 'echo "$(basename "$0"):$LINENO: failed: $BASH_COMMAND" >&2' ERR
zip=$(realpath "$1") work=$(realpath -m "$2") session=${3:-}
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"; mkdir -p "$work"
(cd "$work" && unzip -q "$zip")
top=$work/$(basename "$zip" .zip)
for f in xordecode.exe xordecode-cli.exe LICENSE.txt README.txt; do [ -f "$top/$f" ] || fail "$(basename "$zip") lacks $f"; done
[ "$(ls "$top" | wc -l)" -eq 4 ] || fail "unexpected files: $(ls "$top")"
grep -q 'MIT License' "$top/LICENSE.txt" || fail "LICENSE.txt"
if [ -n "$session" ]; then
  source "$session/env"
  wine=$WINE
  printf 'zip' > "$work/plain.txt"
  (cd "$work" && "$wine" "$top/xordecode-cli.exe" -o back.txt 5A plain.txt && "$wine" "$top/xordecode-cli.exe" -o again.txt 5A back.txt)
  cmp -s "$work/plain.txt" "$work/again.txt" || fail "the unpacked tool does not decode"
  echo "$(basename "$zip"): unpacked and ran"
else
  echo "$(basename "$zip"): unpacked (not run: no runner for it)"
fi
