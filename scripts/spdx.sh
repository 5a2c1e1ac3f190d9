#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts the licence line at the top of every tracked source file that lacks it
# (after a #! line). With --check, only lists those files and fails if any.
set -euo pipefail
cd "$(dirname "$0")/.."
line='SPDX-License-Identifier: MIT'
missing=()
while IFS= read -r f; do
  grep -q "$line" "$f" || missing+=("$f")
done < <(git ls-files '*.cpp' '*.h' '*.h.in' '*.sh' '*.py' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' '.ci/run')
if [ "${1:-}" = --check ]; then
  [ ${#missing[@]} -eq 0 ] && exit 0
  printf 'no licence line: %s\n' "${missing[@]}" >&2
  exit 1
fi
for f in "${missing[@]}"; do
  case $f in
    *.cpp|*.h|*.h.in) comment="// $line" ;;
    *) comment="# $line" ;;
  esac
  if head -n1 "$f" | grep -q '^#!'; then
    sed -i "1a $comment" "$f"
  else
    sed -i "1i $comment" "$f"
  fi
  echo "added: $f"
done
