#!/usr/bin/env bash
# The Windows Installer package against Ambrix-Setup.exe, in a fresh prefix of
# its own (WINEARCH=win64, a WoW64 prefix, for Ambrix.msi; win32 for
# Ambrix-x86.msi): what "msiexec /i <package> /qn" writes into the registry
# (both views) and onto the disk is what Ambrix-Setup.exe /S wrote before it
# in the same prefix; a per-user installation is refused; a package of the
# next release number replaces every file (its programs differ from this
# one's in their bytes, not in their file versions, and it lists one language
# file fewer) and keeps the user's ambrix.ini; the lower one is then refused,
# after the upgrade and on its own; "msiexec /x" leaves nothing of ours but
# the activity logs.
#
#   e2e_msi.sh SETUP_EXE MSI NEXT_MSI RELEASED_MSI WINEHOLD_EXE PREFIX WORK_DIR [SCENARIO...]
#
# NEXT_MSI is the next release's package (installer/CMakeLists.txt),
# RELEASED_MSI the released 1.0.0.14 one (tests/e2e/released). PREFIX is made anew for
# every run. Prints PASS or FAIL per scenario; exits non-zero when any failed.
set -uo pipefail
SETUP="$1"
MSI="$2"
NEXT_MSI="$3"
RELEASED_MSI="$4"
HOLD="$5"
WORK="$(realpath -m "$7")"
export WINEPREFIX WINEARCH="${WINEARCH:-win64}"
WINEPREFIX="$(realpath -m "$6")"
shift 7
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/tests/harness/installed.sh"
source "$ROOT/tests/e2e/e2e-expect.sh"
source "$ROOT/tests/e2e/e2e-rights.sh"
# The Start menu entries stay links in the prefix (no copies in the
# desktop's menus by Wine's menu builder).
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# A server left running for the prefix of an earlier run would outlive its files.
wineserver -k 2>/dev/null
rm -rf "$WORK" "$WINEPREFIX"
mkdir -p "$WORK"
prepare_prefix
wine_hold_own "$HOLD"
# Windows Installer lists the package in the 64-bit view of a 64-bit
# Windows; the folder is Setup's.
VIEW=""
DIR='C:\Program Files\Ambrix'
EVENT_DLL=Ambrix.dll  # the interceptor of the machine's width, whose message table the event source names
if [ "$WINEARCH" = win64 ]; then
  VIEW=/reg:64
  DIR='C:\Program Files (x86)\Ambrix'
  EVENT_DLL=Ambrix64.dll
fi
# msiexec with a log of its own for each run (msiexec-N.log in WORK).
MSI_RUNS=0
msiexec() {
  MSI_RUNS=$((MSI_RUNS + 1))
  wine msiexec "$@" /l*v "$(win_path "$WORK/msiexec-$MSI_RUNS.log")" </dev/null >/dev/null 2>&1
}
win_path() { echo "Z:${1//\//\\}"; }

# The Start menu folder of the package, as the last msiexec run resolved it.
# Windows Installer resolves ProgramMenuFolder to every user's Start menu
# for a package installed per machine (ALLUSERS=1, which msi_tables.sh
# checks); Wine's resolves it to the installing user's all the same.
msi_start_menu() {
  tr -d '\r' <"$WORK/msiexec-$MSI_RUNS.log" | sed -n 's/^Property(S): STARTMENUFOLDER = \(.*\)\\$/\1/p' | tail -n 1
}

# The registry of the machine (HKLM\Software; on 64-bit Windows its 64-bit
# view holds the 32-bit one under Wow6432Node), one line per key and per value: the key's
# path in lower case (the registry ignores case), a tab, and the value's
# name in lower case with its data as exported.
snapshot() {  # snapshot NAME
  wine reg export 'HKLM\Software' "$(win_path "$WORK/$1.reg")" $VIEW /y >/dev/null 2>&1 ||
    { echo "  reg export failed"; return 1; }
  iconv -f UTF-16LE -t UTF-8 "$WORK/$1.reg" | tr -d '\r' | awk '
    /^\[/ { key = tolower(substr($0, 2, length($0) - 2)); print key; next }
    /^$/ || /^\xef\xbb\xbfWindows Registry/ || /^Windows Registry/ { next }
    {
      line = $0
      while (line ~ /\\$/ && (getline more) > 0) line = substr(line, 1, length(line) - 1) more
      split(line, part, "=")
      name = part[1]
      print key "\t" tolower(name) substr(line, length(name) + 1)
    }' | LC_ALL=C sort -u >"$WORK/$1.txt"
}

# What is in AFTER and not in BEFORE, without what legitimately differs
# between the two installers and what Wine itself changes:
# - the entry among the installed programs: Ambrix-Setup.exe's
#   Uninstall\Ambrix and Windows Installer's Uninstall\{ProductCode}
#   (both checked on their own);
# - Windows Installer's records of the installed package (Installer keys);
# - Wine's font cache, which every Wine start may refresh.
# HELPDIR, the type libraries' help folder, is the installation folder in
# both; Windows Installer writes folders with a closing backslash.
added() {  # added BEFORE AFTER
  LC_ALL=C comm -13 "$WORK/$1.txt" "$WORK/$2.txt" |
    grep -v -E '^hkey_local_machine\\software\\(wow6432node\\)?microsoft\\windows\\currentversion\\uninstall\\' |
    grep -v -E '^hkey_local_machine\\software\\(wow6432node\\)?microsoft\\windows\\currentversion\\installer(\\|$|	)' |
    grep -v -E '^hkey_local_machine\\software\\classes\\(wow6432node\\)?installer(\\|$|	)' |
    grep -v -E '^hkey_local_machine\\software\\(wow6432node\\)?microsoft\\windows( nt)?\\currentversion\\fonts(\\|$|	)' |
    sed -E 's/^(.*\\helpdir	@="[^"]*)\\\\"$/\1"/'
}
removed() { added "$2" "$1"; }  # removed BEFORE AFTER

# The installed files, with their contents.
files() {  # files DIR
  (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}

# The entries named Ambrix among the installed programs (Windows Installer
# writes them into the 64-bit view).
program_entries() {
  # shellcheck disable=SC2086
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s $VIEW 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { key = $0 } /DisplayName +REG_SZ +Ambrix$/ { print key }'
}

scenario_setup_first() {
  snapshot pristine || return 1
  ambrix_install "$SETUP" || return 1
  snapshot setup || return 1
  files "$AMBRIX_DIR" | grep -v ' ./Uninstall.exe$' >"$WORK/setup.files"
  start_menu_made "$DIR" || return 1
  event_source_registered "$DIR\\$EVENT_DLL" || return 1
  expect "Setup wrote registry entries" test -n "$(added pristine setup)" || return 1
  # One installation at a time: the package refuses to go over Setup's.
  msiexec /i "$(win_path "$MSI")" /qn
  local rc=$?
  expect "the package refused over Setup's installation" test "$rc" -ne 0 || return 1
  ambrix_uninstall || return 1
  start_menu_removed || return 1
  event_source_removed || return 1
  snapshot removed || return 1
  expect "nothing of Setup's left" test -z "$(added pristine removed)" || { added pristine removed; return 1; }
}

# A per-user installation (ALLUSERS="" on a Windows command line, which
# reaches msiexec as ALLUSERS= ; or MSIINSTALLPERUSER) is refused: exit code
# 1603 (ERROR_INSTALL_FAILURE, low 8 bits through Wine) and nothing changed.
scenario_per_user_refused() {
  local properties rc
  for properties in 'ALLUSERS=' 'ALLUSERS=2 MSIINSTALLPERUSER=1'; do
    # shellcheck disable=SC2086 # the properties are words of the command line
    msiexec /i "$(win_path "$MSI")" $properties /qn
    rc=$?
    expect "$properties refused (exit code 1603)" equals "$rc" $((1603 & 255)) || return 1
    snapshot per_user || return 1
    expect "$properties: nothing changed in the registry" test -z "$(added removed per_user)" ||
      { added removed per_user; return 1; }
    expect "$properties: nothing installed" test ! -e "$(win_to_unix "$DIR")" || return 1
    expect "$properties: nothing listed among the installed programs" test -z "$(program_entries)" || return 1
  done
}

scenario_msi_writes_what_setup_wrote() {
  rights_record_start
  msiexec /i "$(win_path "$MSI")" /qn
  local rc=$?
  rights_record_stop
  expect "msiexec /i exit code 0" equals "$rc" 0 || return 1
  expect "the rights meant, on the objects meant (e2e-rights.sh)" \
    rights_as_meant "$(rights_meant_logs; rights_meant_install "$DIR")" || return 1
  expect "nothing users may not have" rights_never_given || return 1
  snapshot msi || return 1
  expect "the same registry entries as Setup's, in both views" \
    diff <(added pristine setup) <(added pristine msi) || return 1
  expect "nothing taken away" test -z "$(removed removed msi)" || { removed removed msi; return 1; }
  AMBRIX_DIR=$(win_to_unix "$DIR")
  expect "the same files, with the same contents" diff "$WORK/setup.files" <(files "$AMBRIX_DIR") || return 1
  MSI_START_MENU=$(msi_start_menu)
  expect "the package's Start menu folder named Ambrix" test "${MSI_START_MENU##*\\}" = Ambrix || return 1
  start_menu_made "$DIR" "$MSI_START_MENU" || return 1
  event_source_registered "$DIR\\$EVENT_DLL" || return 1
  expect "the log folder made" test -d "$(win_to_unix 'C:\ProgramData\Ambrix\Logs')" || return 1
  # The entry among the installed programs.
  local entry
  entry=$(program_entries)
  expect "one entry among the installed programs" equals "$(grep -c . <<<"$entry")" 1 || return 1
  expect "its version" equals "$(AMBRIX_REG_VIEW=$VIEW reg_value "$entry" DisplayVersion)" "$(msi_version "$MSI")" ||
    return 1
  expect "its folder" equals "$(AMBRIX_REG_VIEW=$VIEW reg_value "$entry" InstallLocation)" "$DIR\\" || return 1
  # One installation at a time: Setup refuses to go over the package's.
  local rc2=0
  wine "$SETUP" /S "/LOG=$(win_path "$WORK/setup-refused.log")" || rc2=$?
  # 1603, ERROR_INSTALL_FAILURE, as the package gives for the reverse (a newer
  # version installed is 1638); Wine passes on its low 8 bits.
  expect "Setup refused over the package's installation (exit code 1603)" equals "$rc2" $((1603 & 255)) || return 1
  local log
  log=$(iconv -f UTF-16 -t UTF-8 "$WORK/setup-refused.log" | tr -d '\r')
  expect "Setup's log says why" grep -qE \
    '^Stopped: Ambrix is installed by its Windows Installer package \(product \{[0-9A-F-]{36}\}\)\. Uninstall it first' \
    <<<"$log" || { echo "$log"; return 1; }
  expect "Setup's log ends with its exit code" equals "$(tail -n 1 <<<"$log")" "Exit code 1603" || return 1
  expect "its website" equals "$(AMBRIX_REG_VIEW=$VIEW reg_value "$entry" URLInfoAbout)" \
    "$(tr -d '\r' <"$ROOT/ambrix/ambrix.ini" | sed -n 's/^website=//p')" || return 1
}

# The version a package carries (its ProductVersion).
msi_version() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p'; }

# The files a package carries, with their contents, as "files" lists an
# installed folder (unpacked into WORK/NAME).
package_files() {  # package_files MSI NAME
  rm -rf "${WORK:?}/$2"
  msiextract -C "$WORK/$2" "$1" >/dev/null || return 1
  local folder
  folder=$(dirname "$(find "$WORK/$2" -name ambrix.ini | head -n 1)")
  files "$folder"
}

scenario_upgrade_keeps_settings() {
  AMBRIX_DIR=$(win_to_unix "$DIR")
  ambrix_settings intercept=13 fpx=5
  cp "$AMBRIX_DIR/ambrix.ini" "$WORK/ini.before"
  files "$AMBRIX_DIR" >"$WORK/before.files"
  package_files "$NEXT_MSI" next >"$WORK/next.files" || return 1
  expect "the next package's programs differ from the installed ones" \
    test -z "$(LC_ALL=C comm -12 <(LC_ALL=C sort "$WORK/before.files") <(LC_ALL=C sort "$WORK/next.files") |
      grep -E '\.(dll|exe)$')" || return 1
  msiexec /i "$(win_path "$NEXT_MSI")" /qn
  local rc=$?
  expect "the higher version installed (exit code 0)" equals "$rc" 0 || return 1
  expect "the user's ambrix.ini kept byte for byte" cmp "$WORK/ini.before" "$AMBRIX_DIR/ambrix.ini" || return 1
  expect "every installed file the next package's (no earlier one kept or left behind)" \
    diff <(grep -v ' ./ambrix.ini$' "$WORK/next.files") <(files "$AMBRIX_DIR" | grep -v ' ./ambrix.ini$') || return 1
  snapshot next || return 1
  local versions
  versions=$(program_entries)
  expect "one Ambrix among the installed programs" equals "$(grep -c . <<<"$versions")" 1 || return 1
  expect "the higher version's entry" \
    equals "$(AMBRIX_REG_VIEW=$VIEW reg_value "$versions" DisplayVersion)" "$(msi_version "$NEXT_MSI")" || return 1
  expect "the registry entries still Setup's" diff <(added pristine setup) <(added pristine next) || return 1
}

# This release's package over the next one that replaced it: refused, and
# nothing changed (the upgrade left the next one's record under the upgrade
# code in place).
scenario_downgrade_after_upgrade() {
  msiexec /i "$(win_path "$MSI")" /qn
  local rc=$?
  expect "the lower version refused (exit code 1603)" equals "$rc" $((1603 & 255)) || return 1
  snapshot after_downgrade || return 1
  expect "nothing changed by the refused one" diff "$WORK/next.txt" "$WORK/after_downgrade.txt" || return 1
  expect "one Ambrix among the installed programs" equals "$(program_entries | grep -c .)" 1 || return 1
  expect "the installed files still the next package's" \
    diff <(grep -v ' ./ambrix.ini$' "$WORK/next.files") <(files "$AMBRIX_DIR" | grep -v ' ./ambrix.ini$') || return 1
}

scenario_uninstall() {
  local logs
  logs=$(win_to_unix 'C:\ProgramData\Ambrix\Logs')
  printf 'a line of the log\r\n' >"$logs/activity.txt"
  msiexec /x "$(win_path "$NEXT_MSI")" /qn
  local rc=$?
  expect "msiexec /x exit code 0" equals "$rc" 0 || return 1
  snapshot uninstalled || return 1
  expect "no registry entry of ours left" test -z "$(added pristine uninstalled)" ||
    { added pristine uninstalled; return 1; }
  # Setup's uninstaller takes the empty Shell Extensions\Approved keys away
  # (its registrar script does not mark them NoRemove); the package takes
  # away nothing beyond that.
  expect "nothing else taken away" \
    test -z "$(LC_ALL=C comm -13 <(removed pristine removed) <(removed pristine uninstalled))" ||
    { removed pristine uninstalled; return 1; }
  expect "no installed file left" test ! -e "$(win_to_unix "$DIR")" || return 1
  start_menu_removed "$MSI_START_MENU" || return 1
  event_source_removed || return 1
  expect "the activity log kept" test -f "$logs/activity.txt" || return 1
}

# The lower version over the higher one, installed on its own, is refused
# and changes nothing.
scenario_downgrade_refused() {
  msiexec /i "$(win_path "$NEXT_MSI")" /qn
  local rc=$?
  expect "the higher version installed (exit code 0)" equals "$rc" 0 || return 1
  snapshot higher || return 1
  msiexec /i "$(win_path "$MSI")" /qn
  rc=$?
  # 1603, ERROR_INSTALL_FAILURE; Wine passes on its low 8 bits.
  expect "the lower version refused (exit code 1603)" equals "$rc" $((1603 & 255)) || return 1
  snapshot refused || return 1
  expect "nothing changed by the refused one" diff "$WORK/higher.txt" "$WORK/refused.txt" || return 1
  expect "the higher version still installed" equals "$(program_entries | grep -c .)" 1 || return 1
  msiexec /x "$(win_path "$NEXT_MSI")" /qn
  rc=$?
  expect "removed again (exit code 0)" equals "$rc" 0 || return 1
  expect "nothing listed among the installed programs" test -z "$(program_entries)" || return 1
}

# The released 1.0.0.14 package (whose Settings component is not permanent)
# replaced by this one: every file this package's, the user's ambrix.ini
# kept byte for byte; then removed.
scenario_released_upgrade() {
  msiexec /i "$(win_path "$RELEASED_MSI")" /qn
  local rc=$?
  expect "the released package installed (exit code 0)" equals "$rc" 0 || return 1
  AMBRIX_DIR=$(win_to_unix "$DIR")
  ambrix_settings intercept=123 fpy=7
  cp "$AMBRIX_DIR/ambrix.ini" "$WORK/ini.before"
  package_files "$MSI" this >"$WORK/this.files" || return 1
  msiexec /i "$(win_path "$MSI")" /qn
  rc=$?
  expect "this version over the released one (exit code 0)" equals "$rc" 0 || return 1
  expect "the user's ambrix.ini kept byte for byte" cmp "$WORK/ini.before" "$AMBRIX_DIR/ambrix.ini" || return 1
  expect "every installed file this package's" \
    diff <(grep -v ' ./ambrix.ini$' "$WORK/this.files") <(files "$AMBRIX_DIR" | grep -v ' ./ambrix.ini$') || return 1
  local entry
  entry=$(program_entries)
  expect "one Ambrix among the installed programs" equals "$(grep -c . <<<"$entry")" 1 || return 1
  expect "this version's entry" \
    equals "$(AMBRIX_REG_VIEW=$VIEW reg_value "$entry" DisplayVersion)" "$(msi_version "$MSI")" || return 1
  msiexec /x "$(win_path "$MSI")" /qn
  rc=$?
  expect "removed (exit code 0)" equals "$rc" 0 || return 1
  expect "nothing listed among the installed programs" test -z "$(program_entries)" || return 1
  expect "no installed file left" test ! -e "$AMBRIX_DIR" || return 1
}

# A folder chosen with INSTALLDIR= gets the same rights; a log folder or an
# installation folder that is a link fails the installation, and nothing is
# changed through it (Wine shows a Unix link to a folder as a reparse point).
scenario_rights_of_any_folder() {
  local custom='C:\AmbrixCustom\Ambrix' linked='C:\AmbrixCustom\Linked' elsewhere="$WORK/elsewhere" rc
  rights_record_start
  msiexec /i "$(win_path "$MSI")" INSTALLDIR="$custom" /qn
  rc=$?
  rights_record_stop
  expect "installed into INSTALLDIR (exit code 0)" equals "$rc" 0 || return 1
  expect "the rights meant, on the folder chosen" \
    rights_as_meant "$(rights_meant_logs; rights_meant_install "$custom")" || return 1
  msiexec /x "$(win_path "$MSI")" /qn || { echo "  msiexec /x failed"; return 1; }
  mkdir -p "$elsewhere" "$(win_to_unix 'C:\AmbrixCustom')"
  ln -s "$elsewhere" "$(win_to_unix 'C:\AmbrixCustom')/Linked"
  rights_record_start
  msiexec /i "$(win_path "$MSI")" INSTALLDIR="$linked" /qn
  rc=$?
  rights_record_stop
  expect "refused over a linked installation folder" test "$rc" -ne 0 || return 1
  expect "no rights set through the link" test -z "$(grep -F "$linked" "$RIGHTS_RECORD")" || return 1
  expect "nothing written where the link led" test -z "$(ls -A "$elsewhere")" || return 1
  expect "nothing installed" test -z "$(program_entries)" || return 1
  rights_refused_over_linked_logs msiexec /i "$(win_path "$MSI")" /qn || return 1
  expect "nothing installed" test -z "$(program_entries)" || return 1
  expect "no installed file left" test ! -e "$(win_to_unix "$DIR")" || return 1
}

# The settings file a package carries (as msiextract unpacks it into WORK/NAME).
package_ini() {  # package_ini MSI NAME
  package_files "$1" "$2" >/dev/null || return 1
  find "$WORK/$2" -name ambrix.ini | head -n 1
}

# What the installation is: its files with their contents, its entries among
# the installed programs and the registry.
installation() {
  [ -d "$AMBRIX_DIR" ] && files "$AMBRIX_DIR"
  program_entries
  snapshot state >/dev/null && cat "$WORK/state.txt"
}

# Settings given as properties (README, "Installing for many computers"):
# a value that may not be written fails the installation with 1603 before
# anything changed, the log naming the property and what the setting takes;
# a first installation writes the values given into the file it carries
# (EMPTYSETTINGS writes those it lists empty), and an upgrade changes the
# lines of the values given only.
scenario_settings_given() {
  AMBRIX_DIR=$(win_to_unix "$DIR")
  local rc expected="$WORK/ini.expected" shipped
  msiexec /i "$(win_path "$MSI")" INTERCEPT=31 /qn
  rc=$?
  expect "a bad value refused (exit code 1603)" equals "$rc" $((1603 & 255)) || return 1
  expect "the log names the property and what the setting takes" grep -qxF \
    "INTERCEPT=31: intercept takes the digits of the operations to confirm, each at most once and in rising order (1 move, 2 copy, 3 delete, 4 rename or create: 13 confirms moves and deletions), or nothing. Nothing was installed or changed." \
    <(tr -d '\r' <"$WORK/msiexec-$MSI_RUNS.log") || return 1
  expect "nothing installed" test -z "$(program_entries)" || return 1
  expect "no installation folder" test ! -e "$AMBRIX_DIR" || return 1
  # A folder to guard that is no absolute path, named as given.
  msiexec /i "$(win_path "$MSI")" 'PROTECT=D:\Projects;[Finance]' /qn
  rc=$?
  expect "a folder that is no absolute path refused (exit code 1603)" equals "$rc" $((1603 & 255)) || return 1
  expect "the log names the folder as given" grep -qF "; refused: [Finance]. Nothing was installed or changed." \
    <(tr -d '\r' <"$WORK/msiexec-$MSI_RUNS.log") || return 1
  expect "nothing installed" test -z "$(program_entries)" || return 1

  # A value with a space and a semicolon; one written empty. The folders to
  # guard reach the file as given, neither formatted as the package's text
  # ("[Finance]") nor expanded ("%USERPROFILE%", for each user's Ambrix).
  local folders='D:\Projects;%USERPROFILE%\Documents;\\server\share\[Finance]'
  msiexec /i "$(win_path "$MSI")" DONOTSHOW=on LOGREFUSED=on EVENTLOG=on MAXLOGFILESIZE=4096 LOGENCODING=utf-8 \
    'LOGFILE=C:\ProgramData\Ambrix\Logs\given; activity' "PROTECT=$folders" EMPTYSETTINGS=INTERCEPT /qn
  rc=$?
  expect "installed with the values given (exit code 0)" equals "$rc" 0 || return 1
  shipped=$(package_ini "$MSI" this-ini) || return 1
  ini_with "$shipped" donotshow=on logrefused=on maxlogfilesize=4096 logencoding=utf-8 eventlog=on \
    'logfile=C:\ProgramData\Ambrix\Logs\given; activity' "protect=$folders" intercept= >"$expected"
  expect "the values given in the file, the rest as shipped" cmp "$expected" "$AMBRIX_DIR/ambrix.ini" ||
    { diff "$expected" "$AMBRIX_DIR/ambrix.ini"; return 1; }
  expect "the log names the folders as given" grep -qF "protect=$folders" \
    <(tr -d '\r' <"$WORK/msiexec-$MSI_RUNS.log" | grep -F 'keepsettings: the settings given') || return 1

  # A bad value in the upgrade: refused, nothing changed.
  installation >"$WORK/installation.before"
  msiexec /i "$(win_path "$NEXT_MSI")" FPX=5 DEBUG=yes /qn
  rc=$?
  expect "a bad value in the upgrade refused (exit code 1603)" equals "$rc" $((1603 & 255)) || return 1
  expect "nothing changed" diff "$WORK/installation.before" <(installation) || return 1
  expect "the log says why" grep -qxF "DEBUG=yes: debug takes on or off. Nothing was installed or changed." \
    <(tr -d '\r' <"$WORK/msiexec-$MSI_RUNS.log") ||
    return 1

  # The upgrade with one value: one line changed.
  cp "$AMBRIX_DIR/ambrix.ini" "$WORK/ini.before"
  msiexec /i "$(win_path "$NEXT_MSI")" FPX=40 /qn
  rc=$?
  expect "the upgrade with a value given (exit code 0)" equals "$rc" 0 || return 1
  expect "the next version listed" \
    equals "$(AMBRIX_REG_VIEW=$VIEW reg_value "$(program_entries)" DisplayVersion)" "$(msi_version "$NEXT_MSI")" || return 1
  ini_with "$WORK/ini.before" fpx=40 >"$expected"
  expect "only the line of the value given changed" cmp "$expected" "$AMBRIX_DIR/ambrix.ini" ||
    { diff "$WORK/ini.before" "$AMBRIX_DIR/ambrix.ini"; return 1; }
  msiexec /x "$(win_path "$NEXT_MSI")" /qn
  rc=$?
  expect "removed (exit code 0)" equals "$rc" 0 || return 1
}

ALL=(setup_first per_user_refused msi_writes_what_setup_wrote upgrade_keeps_settings downgrade_after_upgrade uninstall
  downgrade_refused released_upgrade rights_of_any_folder settings_given)
if [ $# -gt 0 ]; then SCENARIOS=("$@"); else SCENARIOS=("${ALL[@]}"); fi
failed=0
for s in "${SCENARIOS[@]}"; do
  if "scenario_$s" >"$WORK/scenario.out" 2>&1; then
    echo "PASS $s"
  else
    echo "FAIL $s"
    sed 's/^/    /' "$WORK/scenario.out"
    failed=$((failed + 1))
    break  # each builds on the one before
  fi
done
echo "$failed of ${#SCENARIOS[@]} scenarios failed"
[ "$failed" -eq 0 ]
