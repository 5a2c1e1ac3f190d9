#!/usr/bin/env bash
# Decodes under Wine while a program opens every new file in the folder for a
# moment without sharing, as virus scanners and indexers do. Each decode must
# end with the right output, or fail with the old output intact; no file may
# be lost and no temporary file left.
# Usage: scanner_test.sh WINDOWS_CLI_EXE FILE_HELPER_EXE [DECODES] [MIN_MS MAX_MS]
set -uo pipefail
exe=$(realpath "$1")
helper=$(realpath "$2")
decodes=${3:-30}
min_ms=${4:-1}
max_ms=${5:-200}
work=$(mktemp -d)
scanner=
cleanup() {
  [ -n "$scanner" ] && kill "$scanner" 2>/dev/null && wait "$scanner" 2>/dev/null
  wine_env_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/wine_env.sh"

mkdir -p "$work/run"
cd "$work/run"
head -c $((256 * 1024)) /dev/urandom >"$work/source.bin"
cp "$work/source.bin" source.bin
xored() {  # xored KEY FILE: FILE with every byte XOR KEY
  python3 -c 'import sys; k=int(sys.argv[1],16); sys.stdout.buffer.write(open(sys.argv[2],"rb").read().translate(bytes(b^k for b in range(256))))' "$1" "$2"
}

"$WINE" "$helper" scan "$(wine_path "$work/run")" "$min_ms" "$max_ms" >"$work/scanner.log" 2>&1 &
scanner=$!
# It watches once it has held a file of ours.
watching=0
for i in $(seq 200); do
  echo probe >"probe$i"
  if grep -q "held probe" "$work/scanner.log" 2>/dev/null; then watching=1; break; fi
  sleep 0.1
done
rm -f probe*
if [ "$watching" -ne 1 ]; then
  echo "FAILED: the scanner does not see the folder"
  cat "$work/scanner.log"
  exit 1
fi

done_right=0 kept_old=0 wrong=0 leftovers=0
xored 00 source.bin >decode.bin
cp decode.bin "$work/expected"
for i in $(seq "$decodes"); do
  key=$(printf '%02X' $((i * 37 % 255 + 1)))
  old="$work/expected"
  # Every other decode is in place: the source is the output.
  if [ $((i % 2)) -eq 0 ]; then
    xored "$key" decode.bin >"$work/new" 2>/dev/null
    "$WINE" "$exe" "$key" decode.bin 2>"$work/err"; status=$?
  else
    xored "$key" source.bin >"$work/new"
    "$WINE" "$exe" "$key" source.bin 2>"$work/err"; status=$?
  fi
  if [ "$status" -eq 0 ] && cmp -s decode.bin "$work/new"; then
    done_right=$((done_right + 1))
    cp "$work/new" "$work/expected"
  elif [ "$status" -eq 1 ] && cmp -s decode.bin "$old"; then
    kept_old=$((kept_old + 1))
    echo "decode $i failed and kept the old output: $(tr -d '\r' <"$work/err")"
  else
    wrong=$((wrong + 1))
    echo "FAILED: decode $i (exit $status): $(tr -d '\r' <"$work/err"); decode.bin is $(
      if [ ! -e decode.bin ]; then echo gone; elif cmp -s decode.bin "$work/new"; then echo new; else echo wrong; fi)"
    [ -e decode.bin ] && cp decode.bin "$work/expected"
  fi
  if compgen -G '.xordecode-*' >/dev/null; then
    leftovers=$((leftovers + 1))
    echo "FAILED: decode $i left $(ls -a | grep -c '^\.xordecode-') temporary file(s)"
    rm -f .xordecode-*
  fi
done
held=$(grep -c '^held' "$work/scanner.log")
echo "scanner: $decodes decodes with $min_ms-$max_ms ms holds ($held holds): $done_right right, $kept_old failed keeping the old output, $wrong lost or wrong, $leftovers left temporary files"
test "$wrong" -eq 0 && test "$leftovers" -eq 0 && test "$done_right" -gt 0
