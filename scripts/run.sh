#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the dependencies, builds xordecode and starts its window. Without a
# display it says how to get one and shows the command-line tool at work.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target xordecode xordecode-cli

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/ui/qt/xordecode
fi

cat <<'MSG'
No display found, so the window cannot be shown here. Either
  - run this on a desktop (or with ssh -X), or
  - start it on a virtual display: xvfb-run -a build/ui/qt/xordecode
    (invisible; useful for screenshots and automation), or
  - use the command-line tool, shown below on a sample file.
MSG
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
printf 'Hello from xordecode!\n' > "$demo/sample.txt"
cli="$PWD/build/cli/xordecode-cli"
(cd "$demo" && "$cli" 5A sample.txt && mv decode.txt encoded.txt && "$cli" 5A encoded.txt)
echo "sample.txt encoded with key 5A:"; od -An -c "$demo/encoded.txt"
echo "and decoded again:"; cat "$demo/decode.txt"
