#!/usr/bin/env bash
# regsvr32 registers the interceptor in the test prefix as COM expects, and
# /u removes it again. Runs on a copy so that other tests' registrations stay.
set -euo pipefail
dll="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dll" "$(dirname "$dll")/ShellCopyHook.tlb" "$work/"
winpath="Z:$(echo "$work/Ambrix.dll" | sed 's#/#\\#g')"
clsid='{E5335CFF-AE96-40E8-85AF-65BAF412FE51}'
libid='{5ABB4964-5FE5-4DA9-ABA6-5672A8DE0AE1}'
q() { wine reg query "$@" 2>/dev/null | tr -d '\r'; }
fail() { echo "FAIL: $*"; exit 1; }

wine regsvr32 /s "$work/Ambrix.dll" || fail "regsvr32 returned $?"
q "HKCR\\CLSID\\$clsid\\InprocServer32" | grep -qF "$winpath" || fail "InprocServer32 is not the DLL's path"
q "HKCR\\CLSID\\$clsid\\InprocServer32" | grep -q 'ThreadingModel.*REG_SZ.*Both$' || fail "ThreadingModel"
q "HKCR\\CLSID\\$clsid\\ProgID" | grep -q 'Ambrix.Handler' || fail "ProgID under the CLSID"
q "HKCR\\Ambrix.Handler\\CLSID" | grep -qF "$clsid" || fail "ProgID key"
q "HKCR\\TypeLib\\$libid\\1.0\\409\\win32" | grep -qF "$winpath" || fail "type library under its LIBID 1.0"
# Nothing is written into the dispatcher's handler list.
! q "HKCR\\Switchyard.Factory\\SwitchyardHandlers\\$clsid" | grep -q . || fail "handler list written"

wine regsvr32 /s /u "$work/Ambrix.dll" || fail "regsvr32 /u returned $?"
! q "HKCR\\CLSID\\$clsid" | grep -q . || fail "CLSID key left"
! q "HKCR\\Ambrix.Handler" | grep -q . || fail "ProgID left"
! q "HKCR\\TypeLib\\$libid" | grep -q . || fail "type library left"
