#!/usr/bin/env bash
# regsvr32 registers the interceptor in the test prefix with exactly its
# layout, as reg query shows it, and /u removes it again. Runs on a copy of
# the DLL alone in a folder: both type libraries come from inside it.
set -euo pipefail
dll="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dll" "$work/Ambrix.dll"
winpath="Z:$(echo "$work/Ambrix.dll" | sed 's#/#\\#g')"
winfolder="Z:$(echo "$work" | sed 's#/#\\#g')"
clsid='{E5335CFF-AE96-40E8-85AF-65BAF412FE51}'
libid='{5ABB4964-5FE5-4DA9-ABA6-5672A8DE0AE1}'
shelllib='{7D3F2E1A-5C4B-4E8A-9B61-2A9C0F4D6E31}'
iface='{12114CA6-8045-4390-B0D4-827D01C10BC3}'
source "$(dirname "${BASH_SOURCE[0]}")/../support/reg_query.sh"

wine regsvr32 /s "$work/Ambrix.dll" || fail "regsvr32 returned $?"

expect "HKCR\\CLSID\\$clsid" "HKEY_CLASSES_ROOT\\CLSID\\$clsid
    (Default)    REG_SZ    Ambrix.Handler
HKEY_CLASSES_ROOT\\CLSID\\$clsid\\InprocServer32
    (Default)    REG_SZ    $winpath
    ThreadingModel    REG_SZ    Both
HKEY_CLASSES_ROOT\\CLSID\\$clsid\\ProgID
    (Default)    REG_SZ    Ambrix.Handler
HKEY_CLASSES_ROOT\\CLSID\\$clsid\\TypeLib
    (Default)    REG_SZ    $libid
HKEY_CLASSES_ROOT\\CLSID\\$clsid\\VERSION
    (Default)    REG_SZ    1.0"
expect 'HKCR\Ambrix.Handler' "HKEY_CLASSES_ROOT\\Ambrix.Handler
    (Default)    REG_SZ    Ambrix.Handler
HKEY_CLASSES_ROOT\\Ambrix.Handler\\CLSID
    (Default)    REG_SZ    $clsid"
expect "HKCR\\TypeLib\\$libid" "HKEY_CLASSES_ROOT\\TypeLib\\$libid\\1.0
    (Default)    REG_SZ    Ambrix
HKEY_CLASSES_ROOT\\TypeLib\\$libid\\1.0\\409
HKEY_CLASSES_ROOT\\TypeLib\\$libid\\1.0\\409\\$platform
    (Default)    REG_SZ    $winpath
HKEY_CLASSES_ROOT\\TypeLib\\$libid\\1.0\\FLAGS
    (Default)    REG_SZ    8
HKEY_CLASSES_ROOT\\TypeLib\\$libid\\1.0\\HELPDIR
    (Default)    REG_SZ    $winfolder"
# The shell interfaces: the DLL's second type library.
expect "HKCR\\TypeLib\\$shelllib" "HKEY_CLASSES_ROOT\\TypeLib\\$shelllib\\1.0
    (Default)    REG_SZ    Shell Copy Hook Interfaces
HKEY_CLASSES_ROOT\\TypeLib\\$shelllib\\1.0\\0
HKEY_CLASSES_ROOT\\TypeLib\\$shelllib\\1.0\\0\\$platform
    (Default)    REG_SZ    $winpath\\2
HKEY_CLASSES_ROOT\\TypeLib\\$shelllib\\1.0\\FLAGS
    (Default)    REG_SZ    8
HKEY_CLASSES_ROOT\\TypeLib\\$shelllib\\1.0\\HELPDIR
    (Default)    REG_SZ    $winfolder"
# Nothing is written into the dispatcher's handler list.
! exists "HKCR\\Switchyard.Factory\\SwitchyardHandlers\\$clsid" || fail "handler list written"

wine regsvr32 /s /u "$work/Ambrix.dll" || fail "regsvr32 /u returned $?"
for k in "HKCR\\CLSID\\$clsid" 'HKCR\Ambrix.Handler' "HKCR\\TypeLib\\$libid" "HKCR\\TypeLib\\$shelllib" \
         "HKCR\\Interface\\$iface"; do
  ! exists "$k" || fail "$k left after /u"
done
exists 'HKCR\CLSID' || fail "HKCR\\CLSID removed"
wine regsvr32 /s /u "$work/Ambrix.dll" || fail "a second regsvr32 /u returned $?: removing what is gone is success"
echo "registration and removal as expected"
