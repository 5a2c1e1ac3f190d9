#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Authenticode signing by scripts/package.sh, with a throw-away self-signed
# certificate made here: given a PEM certificate and key (and, for the zips,
# a PKCS#12 file with a password file), the MSI and both programs in it and
# in each zip verify against that certificate; a byte changed after signing
# fails verification; without a certificate the script says it did not sign
# and the programs carry no signature. An empty time-stamp setting is said
# to sign without a time-stamp; a failed signing (time-stamp server out of
# reach, wrong PKCS#12 password) ends on a plain message and leaves no
# temporary folder behind.
#   sign_test.sh WORK_DIR
set -euo pipefail
# A failure says where: most steps print nothing of their own when they fail.
trap 'echo "$(basename "$0"):$LINENO: failed: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/../.."
work=$(realpath -m "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"; mkdir -p "$work"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=xordecode test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
printf 'test-password\n' > "$work/password.txt"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -passout file:"$work/password.txt" \
  -out "$work/cert.p12"

verify() {  # verify FILE: signed by the test certificate, intact
  osslsigncode verify -CAfile "$work/cert.pem" -in "$1" > "$work/verify.txt" 2>&1 ||
    { cat "$work/verify.txt" >&2; fail "$1 does not verify"; }
  grep -q 'Signature verification: ok' "$work/verify.txt" || { cat "$work/verify.txt" >&2; fail "$1: no 'Signature verification: ok'"; }
  grep -q 'CN=xordecode test signer' "$work/verify.txt" || fail "$1 is signed by someone else"
  echo "$(basename "$1"): $(grep -m1 'Signature verification' "$work/verify.txt")"
}
tampered_fails() {  # tampered_fails FILE OFFSET: one byte changed there, verification fails
  cp "$1" "$work/tampered"
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$work/tampered" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$work/tampered" bs=1 seek="$2" conv=notrunc status=none
  cmp -s "$1" "$work/tampered" && fail "the byte at $2 was not changed"
  if osslsigncode verify -CAfile "$work/cert.pem" -in "$work/tampered" >/dev/null 2>&1; then
    fail "$(basename "$1") with a byte changed at $2 still verifies"
  fi
  echo "$(basename "$1"): one byte changed at $2, verification fails"
}

# PEM certificate and key: the MSI (and the programs inside it) and the zips.
XORDECODE_SIGN_CERT=$work/cert.pem XORDECODE_SIGN_KEY=$work/key.pem XORDECODE_SIGN_TIMESTAMP_URL= \
  XORDECODE_DIST=$work/pem bash scripts/package.sh --msi --zip > "$work/package-pem.txt" 2>&1 ||
  { cat "$work/package-pem.txt"; fail "package.sh with a certificate"; }
grep -q 'package.sh: signed 7 files without a time-stamp' "$work/package-pem.txt" ||
  { cat "$work/package-pem.txt"; fail "package.sh did not report 7 files signed without a time-stamp"; }
msi=$(ls "$work"/pem/*.msi)
verify "$msi"
mkdir "$work/msi-files"
(cd "$work/msi-files" && msiextract "$msi" >/dev/null)
for exe in xordecode.exe xordecode-cli.exe; do
  verify "$(find "$work/msi-files" -name "$exe")"
done
for zip in "$work"/pem/*.zip; do
  unzip -q -o "$zip" -d "$work/unzipped"
done
for exe in "$work"/unzipped/*/*.exe; do verify "$exe"; done

# A byte changed in the code of a program, and inside the MSI's cabinet.
exe=$(ls "$work"/unzipped/*-win64/xordecode-cli.exe)
tampered_fails "$exe" $(( $(stat -c %s "$exe") / 3 ))
cab=$(grep -obaF MSCF "$msi" | head -1 | cut -d: -f1)
[ -n "$cab" ] || fail "no cabinet in the MSI"
tampered_fails "$msi" $((cab + 4096))

# PKCS#12 with a password file.
XORDECODE_SIGN_PKCS12=$work/cert.p12 XORDECODE_SIGN_PASSWORD_FILE=$work/password.txt XORDECODE_SIGN_TIMESTAMP_URL= \
  XORDECODE_DIST=$work/p12 bash scripts/package.sh --zip > "$work/package-p12.txt" 2>&1 ||
  { cat "$work/package-p12.txt"; fail "package.sh with a PKCS#12 file"; }
unzip -q -o "$(ls "$work"/p12/*-win32.zip)" -d "$work/unzipped-p12"
for exe in "$work"/unzipped-p12/*/*.exe; do verify "$exe"; done

# Failed signings, each given a temporary folder of its own that must be empty
# afterwards: the time-stamp server out of reach (nothing listens on port 9),
# and a PKCS#12 file with the wrong password. The last line of the output is
# the script's own (a pattern), after osslsigncode's.
printf 'wrong-password\n' > "$work/wrong-password.txt"
while IFS='|' read -r name last_line settings; do
  mkdir "$work/tmp-$name"
  # shellcheck disable=SC2086  # settings: words of NAME=VALUE
  if env TMPDIR="$work/tmp-$name" XORDECODE_DIST="$work/$name" $settings \
       bash scripts/package.sh --zip > "$work/package-$name.txt" 2>&1; then
    cat "$work/package-$name.txt"; fail "$name: package.sh succeeded"
  fi
  last=$(tail -n 1 "$work/package-$name.txt")
  # shellcheck disable=SC2053  # last_line is a pattern
  [[ $last == $last_line ]] || { cat "$work/package-$name.txt"; fail "$name: the last line is not '$last_line'"; }
  left=$(ls -A "$work/tmp-$name")
  [ -z "$left" ] || fail "$name: left in the temporary folder: $left"
  echo "$name: fails with '$last', no temporary folder left"
done <<EOF
unreachable-timestamp|package.sh: the time-stamping server http://127.0.0.1:9/ could not be reached*XORDECODE_SIGN_TIMESTAMP_URL*|XORDECODE_SIGN_CERT=$work/cert.pem XORDECODE_SIGN_KEY=$work/key.pem XORDECODE_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/
wrong-password|package.sh: signing *xordecode.exe failed|XORDECODE_SIGN_PKCS12=$work/cert.p12 XORDECODE_SIGN_PASSWORD_FILE=$work/wrong-password.txt XORDECODE_SIGN_TIMESTAMP_URL=
EOF

# No certificate: said plainly, and nothing signed.
XORDECODE_DIST=$work/unsigned bash scripts/package.sh --zip > "$work/package-unsigned.txt" 2>&1 ||
  { cat "$work/package-unsigned.txt"; fail "package.sh without a certificate"; }
grep -q 'NOT SIGNED' "$work/package-unsigned.txt" || fail "package.sh did not say it did not sign"
unzip -q -o "$(ls "$work"/unsigned/*-win64.zip)" -d "$work/unzipped-unsigned"
if osslsigncode verify -in "$(ls "$work"/unzipped-unsigned/*/xordecode.exe)" >/dev/null 2>&1; then
  fail "without a certificate, xordecode.exe carries a signature"
fi
echo "sign: all good"
