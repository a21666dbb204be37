#!/usr/bin/env bash
# Each FILE (a PE file or an MSI package) carries exactly one Authenticode
# signature, made by the certificate of PKCS12 (cmake/Ship.cmake):
# osslsigncode checks the file's digest against the signed one and the
# signature against that certificate, and the signer is that certificate
# (its serial number, and its SHA-256 fingerprint among the certificates the
# signature carries). The certificate is given to the check as a trust anchor
# beside the system's: a throwaway self-signed one has no chain to a root, so
# whether Windows would trust it is not what this shows.
#
#   signatures_test.sh PKCS12 PASSWORD_FILE WORK_DIR FILE...
set -uo pipefail
pkcs12="$1"
password_file="$2"
work="$3"
shift 3
mkdir -p "$work"

cert="$work/signer.pem"
openssl pkcs12 -in "$pkcs12" -passin "file:$password_file" -nokeys -clcerts -out "$cert" ||
  { echo "FAIL: cannot read the certificate of $pkcs12"; exit 1; }
fingerprint=$(openssl x509 -in "$cert" -noout -fingerprint -sha256 | sed 's/.*=//')
serial=$(openssl x509 -in "$cert" -noout -serial | sed 's/.*=//')
anchors="$work/anchors.pem"
cat "$cert" >"$anchors"
[ -f /etc/ssl/certs/ca-certificates.crt ] && cat /etc/ssl/certs/ca-certificates.crt >>"$anchors"

# The SHA-256 fingerprints of the certificates in a PEM signature, one a line.
fingerprints() {  # fingerprints SIGNATURE_PEM
  local x509='openssl x509 -noout -fingerprint -sha256'
  openssl pkcs7 -in "$1" -print_certs |
    awk -v cmd="$x509" '/BEGIN CERT/ { c = "" } { c = c $0 "\n" } /END CERT/ { printf "%s", c | cmd; close(cmd) }' |
    sed 's/.*=//'
}

check() {  # check FILE
  local file="$1" name out
  name=$(basename "$file")
  fail() { echo "FAIL: $file: $*"; [ -n "${out:-}" ] && echo "$out" | sed 's/^/  /'; return 1; }
  [ -f "$file" ] || { fail "missing"; return 1; }
  out=$(osslsigncode verify -CAfile "$anchors" -in "$file" 2>&1) || { fail "does not verify"; return 1; }
  grep -q '^Signature verification: ok$' <<<"$out" || { fail "signature not verified"; return 1; }
  grep -q '^Number of verified signatures: 1$' <<<"$out" || { fail "not exactly one signature"; return 1; }
  local signer
  signer=$(sed -n '/^Signer.s certificate:/,/^$/p' <<<"$out" | sed -n 's/^[[:space:]]*Serial : //p' | head -n 1)
  [ "$signer" = "$serial" ] || { fail "signed by serial '$signer', not $serial"; return 1; }
  local sig="$work/$name.signature.pem"
  rm -f "$sig"
  out=$(osslsigncode extract-signature -pem -in "$file" -out "$sig" 2>&1) || { fail "no signature extracted"; return 1; }
  out=""
  fingerprints "$sig" | grep -qx "$fingerprint" ||
    { fail "the signature does not carry the certificate $fingerprint"; return 1; }
  echo "$name: signed by $fingerprint"
}

status=0
[ $# -gt 0 ] || { echo "FAIL: no files named"; status=1; }
for file in "$@"; do
  check "$file" || status=1
done
exit $status
