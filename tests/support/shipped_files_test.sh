#!/usr/bin/env bash
# The shipped files as they ship (cmake/Ship.cmake). For each FILE: no debug
# section and no symbol left in it; a .gnu_debuglink naming FILE.debug, the
# file beside it, with that file's CRC; the debug information there; and one
# address of FILE resolved as CONTRIBUTING.md ("Crash addresses") tells: for a DLL
# the RVA of its export FUNCTION plus the image base, as a crash report gives
# a module offset, for a program FUNCTION's symbol (a 32-bit stdcall one,
# such as wWinMain, with its decoration); addr2line on the stripped
# FILE names FUNCTION (a 32-bit stdcall function with its decoration) and a
# line of SOURCE.
#
#   shipped_files_test.sh TOOL_PREFIX WORK_DIR FILE FUNCTION SOURCE [FILE FUNCTION SOURCE]...
#
# TOOL_PREFIX: the MinGW-w64 binutils' prefix (i686-w64-mingw32-).
set -uo pipefail
tools="$1"
work="$2"
shift 2
mkdir -p "$work"

check() {  # check FILE FUNCTION SOURCE
  local file="$1" function="$2" source="$3" name
  name=$(basename "$file")
  fail() { echo "FAIL: $file: $*"; return 1; }

  local sections
  sections=$("${tools}objdump" -h "$file" | awk '$1 ~ /^[0-9]+$/ { print $2 }') || fail "not readable" || return 1
  grep -q '^\.debug' <<<"$sections" && { fail "debug sections left:" $(grep '^\.debug' <<<"$sections"); return 1; }
  "${tools}objdump" -t "$file" | grep -q '^no symbols$' || { fail "symbols left"; return 1; }
  grep -qx '\.gnu_debuglink' <<<"$sections" || { fail "no .gnu_debuglink"; return 1; }

  # The link: the name, NUL, padding to four bytes, the CRC-32 of the file
  # named (little-endian); gzip's trailer holds the same CRC of its input.
  local link="$work/$name.gnu_debuglink"
  rm -f "$link"
  "${tools}objcopy" --dump-section .gnu_debuglink="$link" "$file" "$work/$name.copy" || { fail "no link read"; return 1; }
  local linked crc expected
  linked=$(tr '\0' '\n' <"$link" | head -n 1)
  [ "$linked" = "$name.debug" ] || { fail "links to '$linked', not $name.debug"; return 1; }
  [ -f "$file.debug" ] || { fail "no $name.debug beside it"; return 1; }
  crc=$(tail -c 4 "$link" | od -An -tx4 | tr -d ' ')
  expected=$(gzip -c "$file.debug" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ')
  [ "$crc" = "$expected" ] || { fail "link CRC $crc, $name.debug has $expected"; return 1; }
  "${tools}objdump" -h "$file.debug" | grep -q ' \.debug_info ' || { fail "$name.debug has no .debug_info"; return 1; }
  "${tools}objdump" -h "$file.debug" | grep -q ' \.debug_line ' || { fail "$name.debug has no .debug_line"; return 1; }

  local headers base address
  headers=$("${tools}objdump" -p "$file" | tr -d '\r')
  base=$(awk '$1 == "ImageBase" { print $2 }' <<<"$headers")
  if grep -q '^[[:space:]]*DLL$' <<<"$headers"; then
    local index rva
    index=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
      sed -n "s/^[[:space:]]*\[ *\([0-9]*\)\] $function\$/\1/p")
    [ -n "$index" ] || { fail "no export $function"; return 1; }
    rva=$(sed -n "s/^[[:space:]]*\[ *$index\] +base\[ *[0-9]*\] \([0-9a-f]*\) Export RVA\$/\1/p" <<<"$headers")
    address=$(printf '0x%x' $((0x$base + 0x$rva)))
  else
    address=$("${tools}nm" "$file.debug" | awk -v f="$function" '($2 == "T" || $2 == "t") && ($3 == f || $3 == "_" f || index($3, "_" f "@") == 1) { print "0x" $1; exit }')
  fi
  [ -n "$address" ] || { fail "no address of $function"; return 1; }
  local resolved
  mapfile -t resolved < <("${tools}addr2line" -f -C -e "$file" "$address")
  # A 32-bit stdcall function's symbol carries its decoration (@12).
  [ "${resolved[0]%@*}" = "$function" ] || { fail "$address resolved to '${resolved[0]:-}', not $function"; return 1; }
  [[ ${resolved[1]:-} == */$source:[1-9]* ]] || { fail "$address resolved to '${resolved[1]:-}', not a line of $source"; return 1; }
  echo "$name: stripped, linked to $name.debug (CRC $crc); $address is $function at ${resolved[1]#"${PWD}"/}"
}

status=0
while [ $# -ge 3 ]; do
  check "$1" "$2" "$3" || status=1
  shift 3
done
[ $# -eq 0 ] || { echo "FAIL: arguments left over: $*"; status=1; }
exit $status
