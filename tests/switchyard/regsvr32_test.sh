#!/usr/bin/env bash
# regsvr32 registers the dispatcher in the test prefix with exactly the
# documented layout, as reg query shows it, and /u removes it again. Runs on a
# copy; shared keys that the prefix had before are as they were afterwards.
set -euo pipefail
dll="$1"
work=$(mktemp -d)
cp "$dll" "$work/Switchyard.dll"
winpath="Z:$(echo "$work/Switchyard.dll" | sed 's#/#\\#g')"
clsid='{F30EC3AD-93AE-11D3-BB7D-00C0F045F61B}'
libid='{F30EC3A0-93AE-11D3-BB7D-00C0F045F61B}'
approved='HKLM\Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved'
shellext='HKLM\Software\Microsoft\Windows\CurrentVersion\Shell Extensions'
source "$(dirname "${BASH_SOURCE[0]}")/../support/reg_query.sh"

had_approved=0; exists "$approved" && had_approved=1
had_shellext=0; exists "$shellext" && had_shellext=1
had_directory=0; exists 'HKCR\Directory' && had_directory=1
had_printers=0; exists 'HKCR\Printers' && had_printers=1
restore() {
  # An empty shared key goes at unregistration (nothing else is in it); the
  # prefix gets it back as it was: a key without values.
  if [ $had_approved = 1 ] && ! exists "$approved"; then
    reg add "$approved" /f >/dev/null 2>&1 && reg delete "$approved" /ve /f >/dev/null 2>&1 || true
  fi
  if [ $had_shellext = 1 ] && ! exists "$shellext"; then
    reg add "$shellext" /f >/dev/null 2>&1 && reg delete "$shellext" /ve /f >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap restore EXIT

wine regsvr32 /s "$work/Switchyard.dll" || fail "regsvr32 returned $?"

expect 'HKCR\Switchyard.Factory.1' "HKEY_CLASSES_ROOT\\Switchyard.Factory.1
    (Default)    REG_SZ    Factory Class
HKEY_CLASSES_ROOT\\Switchyard.Factory.1\\CLSID
    (Default)    REG_SZ    $clsid"
expect 'HKCR\Switchyard.Factory' "HKEY_CLASSES_ROOT\\Switchyard.Factory
    (Default)    REG_SZ    Factory Class
HKEY_CLASSES_ROOT\\Switchyard.Factory\\CLSID
    (Default)    REG_SZ    $clsid
HKEY_CLASSES_ROOT\\Switchyard.Factory\\CurVer
    (Default)    REG_SZ    Switchyard.Factory.1"
expect "HKCR\\CLSID\\$clsid" "HKEY_CLASSES_ROOT\\CLSID\\$clsid
    (Default)    REG_SZ    Factory Class
HKEY_CLASSES_ROOT\\CLSID\\$clsid\\InprocServer32
    (Default)    REG_SZ    $winpath
    ThreadingModel    REG_SZ    Both
HKEY_CLASSES_ROOT\\CLSID\\$clsid\\ProgID
    (Default)    REG_SZ    Switchyard.Factory.1
HKEY_CLASSES_ROOT\\CLSID\\$clsid\\Programmable
HKEY_CLASSES_ROOT\\CLSID\\$clsid\\TypeLib
    (Default)    REG_SZ    $libid
HKEY_CLASSES_ROOT\\CLSID\\$clsid\\VersionIndependentProgID
    (Default)    REG_SZ    Switchyard.Factory"
for owner in Directory Printers; do
  expect "HKCR\\$owner\\shellex\\CopyHookHandlers\\SwitchyardFactory" \
    "HKEY_CLASSES_ROOT\\$owner\\shellex\\CopyHookHandlers\\SwitchyardFactory
    (Default)    REG_SZ    $clsid"
done
grep -qxF "    $clsid    REG_SZ    Switchyard Factory" <<<"$(q "$approved" /v "$clsid")" || fail "Approved value"
grep -qxF "    (Default)    REG_SZ    $winpath" <<<"$(q "HKCR\\TypeLib\\$libid\\1.0\\0\\$platform")" ||
  fail "type library 1.0 not registered with the DLL's path"

# Registering again leaves one set of entries, exactly the same.
before=$(q "HKCR\\CLSID\\$clsid" /s)
wine regsvr32 /s "$work/Switchyard.dll" || fail "second regsvr32 returned $?"
[ "$(q "HKCR\\CLSID\\$clsid" /s)" = "$before" ] || fail "second registration changed the class key"

wine regsvr32 /s /u "$work/Switchyard.dll" || fail "regsvr32 /u returned $?"
for k in 'HKCR\Switchyard.Factory.1' 'HKCR\Switchyard.Factory' "HKCR\\CLSID\\$clsid" \
         'HKCR\Directory\shellex\CopyHookHandlers\SwitchyardFactory' \
         'HKCR\Printers\shellex\CopyHookHandlers\SwitchyardFactory' "HKCR\\TypeLib\\$libid"; do
  ! exists "$k" || fail "$k left after /u"
done
! grep -qF "$clsid" <<<"$(q "$approved")" || fail "Approved value left after /u"
exists 'HKCR\CLSID' || fail "HKCR\\CLSID removed"
[ $had_directory = 1 ] || ! exists 'HKCR\Directory' || fail "HKCR\\Directory, made by the registration, left"
[ $had_printers = 1 ] || ! exists 'HKCR\Printers' || fail "HKCR\\Printers, made by the registration, left"
echo "registration and removal as expected"
