#!/bin/bash
# AmbrixSettings.exe as it ships: the product's version in its version
# resource (as text and as the fixed file version a.b.c.0), its manifest
# (the invoker's rights, DPI aware, the common controls of version 6), and
# nothing of the compiler's run time to load beside it (linked statically).
#   settings_program_test.sh <AmbrixSettings.exe> <product version> <objdump>
set -u
program="$1"
product_version="$2"
objdump="$3"
source "$(dirname "${BASH_SOURCE[0]}")/../support/pe_version.sh"
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

strings -el "$program" | grep -qxF 'Ambrix Settings' || fail 'no "Ambrix Settings" in the version resource'
strings -el "$program" | grep -qxF "$product_version" || fail "no \"$product_version\" in the version resource"
fixed=$(pe_file_version "$program")
[ "$fixed" = "$product_version.0" ] || fail "the fixed file version is $fixed, not $product_version.0"

manifest=$(strings -a "$program" | tr -d '\r' | sed -n '/<assembly/,/<\/assembly>/p')
for needle in 'level="asInvoker"' '<dpiAware' '>true</dpiAware>' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
  grep -qF -- "$needle" <<<"$manifest" || fail "the manifest lacks $needle"
done

imports=$("$objdump" -p "$program" | awk '/DLL Name:/ { print tolower($3) }')
[ -n "$imports" ] || fail "no imports read"
for dll in $imports; do
  case "$dll" in
    libstdc++*|libgcc*|libwinpthread*) fail "imports $dll (the run time must be linked statically)" ;;
  esac
done

[ "$failed" = 0 ] && echo "AmbrixSettings.exe: version $fixed, manifest and imports as they ship"
exit $((failed > 0))
