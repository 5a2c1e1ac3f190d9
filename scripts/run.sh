#!/usr/bin/env bash
# Installs the dependencies, builds xordecode and shows it at work: a sample
# file is encoded and decoded back with the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target xordecode-cli

demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
printf 'Hello from xordecode!\n' > "$demo/sample.txt"
cli="$PWD/build/cli/xordecode-cli"
(cd "$demo" && "$cli" 5A sample.txt && mv decode.txt encoded.txt && "$cli" 5A encoded.txt)
echo "encoded with key 5A:"; od -An -c "$demo/encoded.txt"
echo "decoded again:"; cat "$demo/decode.txt"
