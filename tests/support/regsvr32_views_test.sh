#!/usr/bin/env bash
# Both widths of a component registered in a WoW64 prefix from one folder, as
# the installer puts them (Name.dll and Name64.dll), each into its registry
# view: unregistering either one first leaves the other's class, the keys both
# views share (ProgIDs, handler lists, type library, interfaces) and its
# Approved value; unregistering the last one leaves nothing of ours in either
# view. Runs on copies; shared keys the prefix had before are as they were.
#   regsvr32_views_test.sh switchyard|ambrix X86_DLL X64_DLL
set -euo pipefail
component="$1" x86_dll="$2" x64_dll="$3"
fail() { echo "FAIL: $*"; exit 1; }
# The 32-bit tree is built after the 64-bit one: not built at all, nothing to test.
[ -f "$x86_dll" ] || { echo "no 32-bit DLL at $x86_dll: build the 32-bit tree"; exit 77; }
[ -f "$x64_dll" ] || fail "no 64-bit DLL at $x64_dll"

approved='HKLM\Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved'
shellext='HKLM\Software\Microsoft\Windows\CurrentVersion\Shell Extensions'
# Per component: the class; its keys shared by both views (key=default value);
# the type libraries (libid, version, locale) and the interfaces they
# register; whether the class is on the Approved list; what is gone from both
# views after the last width's /u (besides the class and the Approved value).
case "$component" in
  switchyard)
    name=Switchyard
    clsid='{F30EC3AD-93AE-11D3-BB7D-00C0F045F61B}'
    shared=("HKCR\\Switchyard.Factory\\CLSID=$clsid" 'HKCR\Switchyard.Factory\CurVer=Switchyard.Factory.1'
            "HKCR\\Switchyard.Factory.1\\CLSID=$clsid"
            "HKCR\\Directory\\shellex\\CopyHookHandlers\\SwitchyardFactory=$clsid"
            "HKCR\\Printers\\shellex\\CopyHookHandlers\\SwitchyardFactory=$clsid")
    libraries=('{F30EC3A0-93AE-11D3-BB7D-00C0F045F61B}\1.0\0')
    interfaces=('{F30EC3AC-93AE-11D3-BB7D-00C0F045F61B}')
    listed=1
    gone=('HKCR\Switchyard.Factory' 'HKCR\Switchyard.Factory.1' 'HKCR\TypeLib\{F30EC3A0-93AE-11D3-BB7D-00C0F045F61B}'
          'HKCR\Interface\{F30EC3AC-93AE-11D3-BB7D-00C0F045F61B}'
          'HKCR\Directory\shellex\CopyHookHandlers\SwitchyardFactory'
          'HKCR\Printers\shellex\CopyHookHandlers\SwitchyardFactory') ;;
  ambrix)
    name=Ambrix
    clsid='{E5335CFF-AE96-40E8-85AF-65BAF412FE51}'
    shared=("HKCR\\Ambrix.Handler\\CLSID=$clsid")
    libraries=('{7D3F2E1A-5C4B-4E8A-9B61-2A9C0F4D6E31}\1.0\0' '{5ABB4964-5FE5-4DA9-ABA6-5672A8DE0AE1}\1.0\409')
    interfaces=('{12114CA6-8045-4390-B0D4-827D01C10BC3}')
    listed=0
    gone=('HKCR\Ambrix.Handler' 'HKCR\TypeLib\{7D3F2E1A-5C4B-4E8A-9B61-2A9C0F4D6E31}'
          'HKCR\TypeLib\{5ABB4964-5FE5-4DA9-ABA6-5672A8DE0AE1}' 'HKCR\Interface\{12114CA6-8045-4390-B0D4-827D01C10BC3}') ;;
  *) fail "unknown component $component" ;;
esac

work=$(mktemp -d)
declare -A dll=([32]="$work/$name.dll" [64]="$work/${name}64.dll")
cp "$x86_dll" "${dll[32]}"
cp "$x64_dll" "${dll[64]}"
winpath() { echo "Z:$(echo "$1" | sed 's#/#\\#g')"; }
# Ambrix's shell interfaces are its second type library, registered as "<path>\2".
library_path() {
  if [ $component = ambrix ] && [ "${2%%\\*}" = '{7D3F2E1A-5C4B-4E8A-9B61-2A9C0F4D6E31}' ]; then
    echo "$(winpath "$1")\\2"
  else
    winpath "$1"
  fi
}

# reg query in one view (32 or 64), without carriage returns; empty when missing.
q() { local view=$1; shift; wine reg query "$@" "/reg:$view" 2>/dev/null | tr -d '\r' || true; }
exists() { wine reg query "$2" "/reg:$1" >/dev/null 2>&1; }
default_of() { q "$1" "$2" /ve | sed -n 's/^    (Default)    REG_SZ    //p'; }
is_listed() { grep -qF "$clsid" <<<"$(q "$1" "$approved" /v "$clsid")"; }
platform() { [ "$1" = 64 ] && echo win64 || echo win32; }

declare -A had_approved had_shellext
for v in 32 64; do
  had_approved[$v]=0; exists $v "$approved" && had_approved[$v]=1
  had_shellext[$v]=0; exists $v "$shellext" && had_shellext[$v]=1
done
had_directory=0; exists 64 'HKCR\Directory' && had_directory=1
had_printers=0; exists 64 'HKCR\Printers' && had_printers=1
restore() {
  # A failed check leaves nothing registered behind.
  wine regsvr32 /s /u "${dll[32]}" >/dev/null 2>&1 || true
  wine regsvr32 /s /u "${dll[64]}" >/dev/null 2>&1 || true
  # An empty shared key goes at unregistration; the prefix gets it back as
  # it was: a key without values.
  for v in 32 64; do
    for k in shellext approved; do
      local key="${!k}" had
      [ $k = approved ] && had=${had_approved[$v]} || had=${had_shellext[$v]}
      if [ "$had" = 1 ] && ! exists $v "$key"; then
        wine reg add "$key" /f /reg:$v >/dev/null 2>&1 && wine reg delete "$key" /ve /f /reg:$v >/dev/null 2>&1 || true
      fi
    done
  done
  rm -rf "$work"
}
trap restore EXIT

register() { wine regsvr32 /s "${dll[$1]}" || fail "regsvr32 of the $1-bit DLL returned $?"; }
unregister() { wine regsvr32 /s /u "${dll[$1]}" || fail "regsvr32 /u of the $1-bit DLL returned $?"; }

# The width in view $1 is registered, with its class, Approved value and type libraries.
check_registered() {
  local v=$1 lib
  [ "$(default_of $v "HKCR\\CLSID\\$clsid\\InprocServer32")" = "$(winpath "${dll[$v]}")" ] ||
    fail "$v-bit view: class not registered to ${dll[$v]}"
  [ $listed = 0 ] || is_listed $v || fail "$v-bit view: Approved value missing"
  for lib in "${libraries[@]}"; do
    [ "$(default_of $v "HKCR\\TypeLib\\$lib\\$(platform $v)")" = "$(library_path "${dll[$v]}" "$lib")" ] ||
      fail "type library $lib not registered for $(platform $v)"
  done
}
# The keys both widths share, all there (seen from view $1).
check_shared() {
  local k i
  for k in "${shared[@]}"; do
    [ "$(default_of $1 "${k%%=*}")" = "${k#*=}" ] || fail "${k%%=*} lost"
  done
  for i in "${interfaces[@]}"; do
    exists $1 "HKCR\\Interface\\$i\\TypeLib" || fail "$1-bit view: interface $i lost"
  done
}
# Nothing of the width in view $1 is left but what the other width shares.
check_unregistered() {
  local v=$1 lib
  ! exists $v "HKCR\\CLSID\\$clsid" || fail "$v-bit view: class left after /u"
  ! is_listed $v || fail "$v-bit view: Approved value left after /u"
  for lib in "${libraries[@]}"; do
    ! exists $v "HKCR\\TypeLib\\$lib\\$(platform $v)" || fail "type library $lib left for $(platform $v)"
  done
}

for first in 32 64; do
  other=$((96 - first))
  register 32
  register 64
  check_registered 32
  check_registered 64
  check_shared 64

  unregister $first
  check_unregistered $first
  check_registered $other
  check_shared $other

  unregister $other
  for v in 32 64; do
    check_unregistered $v
    for k in "${gone[@]}"; do
      ! exists $v "$k" || fail "$v-bit view: $k left after the last /u"
    done
    exists $v 'HKCR\CLSID' || fail "$v-bit view: HKCR\\CLSID removed"
  done
  [ $had_directory = 1 ] || ! exists 64 'HKCR\Directory' || fail "HKCR\\Directory, made by the registration, left"
  [ $had_printers = 1 ] || ! exists 64 'HKCR\Printers' || fail "HKCR\\Printers, made by the registration, left"
  echo "$component: $first-bit unregistered first: as expected"
done
