#!/usr/bin/env bash
# objdump -p of each DLL (Switchyard.dll, Ambrix.dll): the machine of the
# build's width, the four exports by name with ordinals 1-4 in this order, and
# only system DLLs imported.
set -euo pipefail
objdump="$1"
platform="$2"
shift 2
format=pei-i386
[ "$platform" = win64 ] && format=pei-x86-64
for dll in "$@"; do
out=$("$objdump" -p "$dll" | tr -d '\r')
fail() { echo "FAIL: $dll: $*"; echo "$out" | sed -n '/Export Address/,/^$/p;/Ordinal\/Name Pointer/,/^$/p;/DLL Name/p'; exit 1; }

# "[Ordinal/Name Pointer] Table" lists the names with their ordinal index.
table=$(echo "$out" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep '\[' | tail -n +2)
expected='[   0] DllCanUnloadNow
[   1] DllGetClassObject
[   2] DllRegisterServer
[   3] DllUnregisterServer'
grep -q "file format $format\$" <<<"$out" || fail "not a $format image"
[ "$(echo "$table" | sed 's/^[[:space:]]*//')" = "$expected" ] || fail "export names and ordinals"
grep -q 'Ordinal Base 1' <<<"$out" || fail "ordinal base is not 1"
[ "$(grep -c '+base\[' <<<"$out")" -eq 4 ] || fail "not exactly four exports"

imports=$(echo "$out" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort)
for d in $imports; do
  case "$d" in
    kernel32.dll|advapi32.dll|ole32.dll|oleaut32.dll|msvcrt.dll|user32.dll|gdi32.dll|shell32.dll) ;;
    *) fail "imports $d" ;;
  esac
done
echo "$(basename "$dll") ($format): exports and imports as expected: $(echo $imports)"
done
