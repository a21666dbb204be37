#!/usr/bin/env bash
# End-to-end: Ambrix as a user meets it. Installs Ambrix-Setup.exe silently
# into the test prefix, asks the installed hooks through the shell's stand-in
# about real folders, answers the real dialog on the X display with real
# mouse clicks, reads the real activity log, and uninstalls at the end.
#
#   e2e.sh SETUP_EXE SHELLOP_EXE WORK_DIR [SCENARIO...]   (default: all)
#
# Prints PASS or FAIL per scenario; exits non-zero when any failed.
set -uo pipefail
SETUP="$1"
SHELLOP="$2"
WORK="$(realpath -m "$3")"
shift 3
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tests/e2e/e2e-common.sh"

# --- scenarios ---------------------------------------------------------------

scenario_install() {
  ambrix_install "$SETUP" || return 1
  local dir
  dir=$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)
  expect "the uninstaller listed among the installed programs" \
    equals "$(reg_value "$AMBRIX_UNINSTALL_KEY" DisplayName)" "Ambrix" || return 1
  # The uninstaller in place (_?=), then its own file and the folder.
  expect "a quiet uninstall command that waits" \
    equals "$(reg_value "$AMBRIX_UNINSTALL_KEY" QuietUninstallString)" \
    "\"C:\\windows\\system32\\cmd.exe\" /d /c \"\"$dir\\Uninstall.exe\" /S _?=$dir && del \"$dir\\Uninstall.exe\" && rmdir \"$dir\"\"" ||
    return 1
  local f
  for f in Ambrix.dll Switchyard.dll shellop.exe ambrix.ini Translations/English.txt Translations/German.txt \
    Translations/French.txt Translations/Spanish.txt Uninstall.exe; do
    expect "$dir\\$f installed" test -f "$AMBRIX_DIR/$f" || return 1
  done
  # 32-bit Windows: the 32-bit pair alone.
  expect "the widths guarded named" \
    equals "$(reg_value "$AMBRIX_UNINSTALL_KEY" Comments)" "Guards 32-bit programs" || return 1
  expect "no 64-bit pair" test ! -e "$AMBRIX_DIR/Ambrix64.dll" -a ! -e "$AMBRIX_DIR/Switchyard64.dll" || return 1
  expect "the stand-in of the shell installed as built" cmp -s "$AMBRIX_DIR/shellop.exe" "$SHELLOP" || return 1
  # A signed build: what Setup wrote carries the build's signature, the
  # uninstaller (signed inside Setup) too.
  if [ -n "${AMBRIX_SIGN_PKCS12:-}" ]; then
    expect "the installed programs and the uninstaller signed" bash "$ROOT/tests/common/signatures_test.sh" \
      "$AMBRIX_SIGN_PKCS12" "$AMBRIX_SIGN_PASSWORD_FILE" "$WORK/signatures" \
      "$AMBRIX_DIR/Uninstall.exe" "$AMBRIX_DIR/Ambrix.dll" "$AMBRIX_DIR/Switchyard.dll" "$AMBRIX_DIR/shellop.exe" ||
      return 1
  fi
  expect "no 64-bit stand-in" test ! -e "$AMBRIX_DIR/shellop64.exe" || return 1
  expect "the shell interfaces registered from inside the interceptor" \
    equals "$(reg_value 'HKCR\TypeLib\{7D3F2E1A-5C4B-4E8A-9B61-2A9C0F4D6E31}\1.0\0\win32' "")" "$dir\\Ambrix.dll\\2" ||
    return 1
  registered "$dir\\Switchyard.dll" "$dir\\Ambrix.dll" || return 1
  # logfile: an absolute path in a folder every user can write, not Program Files.
  local logfile
  logfile=$(ambrix_setting logfile)
  expect "logfile under ProgramData" equals "$logfile" 'C:\ProgramData\Ambrix\Logs\activity' || return 1
  expect "the log folder made" test -d "$(dirname "$(ambrix_log)")" || return 1
  # The rest of the shipped settings file is unchanged.
  expect "the shipped settings apart from logfile" \
    diff <(tr -d '\r' <"$ROOT/ambrix/ambrix.ini" | grep -v '^logfile=') \
    <(tr -d '\r' <"$AMBRIX_DIR/ambrix.ini" | grep -v '^logfile=') || return 1
}

scenario_upgrade_keeps_settings() {
  ambrix_settings intercept=13 fpx=5
  cp "$AMBRIX_DIR/ambrix.ini" "$WORK/ini.before"
  ambrix_install "$SETUP" || return 1
  expect "the user's ambrix.ini kept byte for byte" cmp "$WORK/ini.before" "$AMBRIX_DIR/ambrix.ini" || return 1
  expect "still in the handler list" key_exists "HKCR\\Switchyard.Factory\\SwitchyardHandlers\\$HANDLER" ||
    return 1
}

# Setup over a newer installed version: refused with exit code 1638 and
# nothing changed, unless /ALLOWDOWNGRADE. The newer version is the listed
# one; an entry in the three-number form of earlier installers counts as the
# same version.
scenario_downgrade_refused() {
  local version listed
  version=$(reg_value "$AMBRIX_UNINSTALL_KEY" DisplayVersion)
  expect "the listed version is the product's four-number version" \
    equals "$version" "$(sed -n 's/^ *FILEVERSION *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1.\2.\3.\4/p' "$ROOT/ambrix/ambrix.rc" | tr -d '\r')" ||
    return 1
  cp "$AMBRIX_DIR/ambrix.ini" "$WORK/ini.before"
  wine reg add "$AMBRIX_UNINSTALL_KEY" /v DisplayVersion /d 9.0.0.0 /f >/dev/null 2>&1
  local rc=0
  wine "$SETUP" /S || rc=$?
  # 1638, ERROR_PRODUCT_VERSION; Wine passes on its low 8 bits.
  expect "refused with exit code 1638" equals "$rc" $((1638 & 255)) || return 1
  listed=$(reg_value "$AMBRIX_UNINSTALL_KEY" DisplayVersion)
  expect "the newer version still listed" equals "$listed" 9.0.0.0 || return 1
  expect "the settings untouched" cmp "$WORK/ini.before" "$AMBRIX_DIR/ambrix.ini" || return 1
  rc=0
  wine "$SETUP" /S /ALLOWDOWNGRADE || rc=$?
  expect "/ALLOWDOWNGRADE installs (exit code 0)" equals "$rc" 0 || return 1
  expect "the older version listed" equals "$(reg_value "$AMBRIX_UNINSTALL_KEY" DisplayVersion)" "$version" ||
    return 1
  wine reg add "$AMBRIX_UNINSTALL_KEY" /v DisplayVersion /d "${version%.*.*}.${version##*.}" /f >/dev/null 2>&1
  rc=0
  wine "$SETUP" /S || rc=$?
  expect "the same version in the earlier form installs over (exit code 0)" equals "$rc" 0 || return 1
}

# The arguments of a Windows command line, one per line: the forms the
# installer writes (plain words and words in double quotes).
command_args() {  # command_args LINE
  local rest="$1" re='^[[:space:]]*("[^"]*"|[^[:space:]"]+)(.*)$'
  while [[ $rest =~ $re ]]; do
    local arg="${BASH_REMATCH[1]}"
    rest="${BASH_REMATCH[2]}"
    [[ $arg == \"*\" ]] && arg="${arg:1:${#arg}-2}"
    printf '%s\n' "$arg"
  done
}

# One icacls command line against the tool's documented grammar, in the three
# forms the installer uses: NAME /setowner SID, NAME /reset, and NAME
# [/inheritance:e|d|r] /grant[:r] SID:PERM..., each with /T /C /L /Q after it.
icacls_valid() {  # icacls_valid LINE
  local args=()
  mapfile -t args < <(command_args "$1")
  local sid='\*S-1(-[0-9]+)+'
  local simple='(N|F|M|RX|R|W|D)'
  local specific='(DE|RC|WDAC|WO|S|AS|MA|GR|GW|GE|GA|RD|WD|AD|REA|WEA|X|DC|RA|WA)'
  local ace="^$sid:(\((OI|CI|IO|NP)\))*($simple|\($specific(,$specific)*\))$"
  [[ ${args[0],,} == *'\icacls.exe' ]] || { echo "  not icacls: ${args[0]}"; return 1; }
  [[ ${args[1]} =~ ^[A-Za-z]:\\ ]] || { echo "  no absolute name: ${args[1]}"; return 1; }
  local i=2
  case "${args[2],,}" in
    /setowner)
      [[ ${args[3]} =~ ^$sid$ ]] || { echo "  /setowner without a SID: ${args[3]}"; return 1; }
      i=4
      ;;
    /reset) i=3 ;;
    *)
      [[ ${args[i],,} =~ ^/inheritance:[edr]$ ]] && i=$((i + 1))
      [[ ${args[i],,} =~ ^/grant(:r)?$ ]] || { echo "  expected /grant: ${args[i]}"; return 1; }
      i=$((i + 1))
      local grants=0
      while [ "$i" -lt "${#args[@]}" ] && [[ ${args[i]} != /* ]]; do
        [[ ${args[i]} =~ $ace ]] || { echo "  not SID:perm: ${args[i]}"; return 1; }
        # Inherit-only means nothing without an object or container to inherit it.
        if [[ ${args[i]} == *'(IO)'* && ${args[i]} != *'(OI)'* && ${args[i]} != *'(CI)'* ]]; then
          echo "  inherit-only for nobody: ${args[i]}"
          return 1
        fi
        grants=$((grants + 1))
        i=$((i + 1))
      done
      [ "$grants" -gt 0 ] || { echo "  /grant without SID:perm"; return 1; }
      ;;
  esac
  while [ "$i" -lt "${#args[@]}" ]; do
    [[ ${args[i],,} =~ ^/(t|c|l|q)$ ]] || { echo "  unknown argument: ${args[i]}"; return 1; }
    i=$((i + 1))
  done
}

# The rights of the log folder. Wine's icacls is a stub that changes nothing,
# so the rights cannot be read back here: Setup runs a recorder in its place,
# and the command lines it ran must be the ones meant (README, "Activity
# log"), and each must follow icacls' documented grammar. Whether Windows
# then grants and refuses what they say cannot be tried here.
# Installs with a recorder in the place of icacls: its command lines go to
# $WORK/icacls.txt. Wine runs its own icacls whatever the file holds unless
# told otherwise, so a recorder left behind by an interrupted run changes
# nothing.
install_recording_icacls() {
  local sys="$WINEPREFIX/drive_c/windows/system32" recorder installed
  recorder="$(dirname "$(dirname "$SETUP")")/tests/ambrix/ambrix_cmdline_recorder.exe"
  expect "the command-line recorder built beside Setup" test -f "$recorder" || return 1
  rm -f "$WORK/icacls.txt"
  cp "$sys/icacls.exe" "$WORK/icacls.exe.wine"
  cp "$recorder" "$sys/icacls.exe"
  AMBRIX_RECORDER_OUT="Z:${WORK//\//\\}\\icacls.txt" WINEDLLOVERRIDES="icacls.exe=n;${WINEDLLOVERRIDES:-}" \
    ambrix_install "$SETUP"
  installed=$?
  cp "$WORK/icacls.exe.wine" "$sys/icacls.exe"
  return "$installed"
}

# The rights of the log folder. Wine's icacls is a stub that changes nothing,
# so the rights cannot be read back here: the command lines that Setup runs
# must be the ones meant (README, "Rights of the log folder"), and each must
# follow icacls' documented grammar. Whether Windows then grants and refuses
# what they say cannot be tried here.
scenario_log_folder_rights() {
  install_recording_icacls || return 1
  local data='C:\ProgramData\Ambrix' logs='C:\ProgramData\Ambrix\Logs' icacls='"C:\windows\system32\icacls.exe"'
  local users_folder='(RD,X,WD,RA,REA,S,RC)' users_files='(OI)(IO)(RD,AD,DE,RA,REA,S,RC)'
  local full='*S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F'
  local want=(
    "$icacls \"$data\" /setowner *S-1-5-32-544 /C /L /Q"
    "$icacls \"$data\" /reset /C /L /Q"
    "$icacls \"$data\" /inheritance:r /grant:r $full *S-1-5-32-545:(OI)(CI)RX"
    "$icacls \"$logs\" /setowner *S-1-5-32-544 /C /L /Q"
    "$icacls \"$logs\" /reset /C /L /Q"
    "$icacls \"$logs\" /inheritance:r /grant:r $full *S-1-5-32-545:$users_folder"
    "$icacls \"$logs\" /grant *S-1-5-32-545:$users_files *S-1-3-4:$users_files"
  )
  # Logs left by earlier runs are taken over too.
  if compgen -G "$(win_to_unix "$logs")/*.txt" >/dev/null; then
    want+=("$icacls \"$logs\\*.txt\" /setowner *S-1-5-32-544 /C /L /Q" "$icacls \"$logs\\*.txt\" /reset /C /L /Q")
  fi
  local got=()
  mapfile -t got < <(tr -d '\r' <"$WORK/icacls.txt" 2>/dev/null)
  expect "the icacls command lines meant" \
    diff <(printf '%s\n' "${want[@]}") <(printf '%s\n' "${got[@]}") || return 1
  local line
  for line in "${got[@]}"; do
    expect "icacls' grammar: $line" icacls_valid "$line" || return 1
  done
  # What users and a log's creator get: never the rights to change rights,
  # take ownership or change attributes; on the logs no overwriting, on the
  # folders neither subfolders nor deletion (only a log may be deleted, which
  # is how the rotation replaces the old one).
  local ace rights forbidden
  for ace in $(printf '%s\n' "${got[@]}" | grep -oE '\*S-1-(5-32-545|3-4):[^ ]+'); do
    rights="${ace#*:}"
    forbidden='[(,](WDAC|WO|DC|GA|GW|WA|WEA)[,)]|(^|\))(F|M|W|D)$'
    if [[ $rights == '(OI)(IO)'* ]]; then forbidden+='|[(,]WD[,)]'; else forbidden+='|[(,](AD|DE)[,)]'; fi
    expect "no right to redirect the log: $ace" test -z "$(grep -E "$forbidden" <<<"$rights")" || return 1
  done
  # A log folder that is a link (Wine shows a Unix link to a folder as a
  # reparse point): Setup changes nothing and fails.
  local folder elsewhere="$WORK/elsewhere" installed
  folder=$(win_to_unix "$logs")
  mkdir -p "$elsewhere"
  mv "$folder" "$folder.real"
  ln -s "$elsewhere" "$folder"
  install_recording_icacls 2>/dev/null
  installed=$?
  rm "$folder"
  mv "$folder.real" "$folder"
  expect "Setup failed over a linked log folder" test "$installed" -ne 0 || return 1
  expect "no rights changed through the link" test ! -s "$WORK/icacls.txt" || return 1
  expect "nothing written where the link led" test -z "$(ls -A "$elsewhere")" || return 1
  # The installation as it was, for the scenarios that follow.
  expect "installed again" ambrix_install "$SETUP" || return 1
}

# The log of the test prefix outlives the runs: it must not rotate between
# counting its lines and reading the new ones.
defaults() {
  ambrix_settings intercept=1 debug=off cancelonly=off donotshow=off fpx=0 fpy=0 maxlogfilesize=2147483647
}

scenario_move_ok() {
  defaults
  make_samples ok
  log_mark
  ask move "$SAMPLES_WIN\\ok\\Projects" "$SAMPLES_WIN\\ok\\Archive"
  dialog move-ok || return 1
  ambrix_click "$DIALOG" ok
  asked
  expect "shellop: went ahead" equals "$ASKED" 0 || return 1
  expect "the folder moved" test -f "$SAMPLES/ok/Archive/Projects/Plans/draft.txt" || return 1
  expect "nothing left behind" test ! -e "$SAMPLES/ok/Projects" || return 1
  expect "one line logged" \
    one_logged Move "$SAMPLES_WIN\\ok\\Projects" "$SAMPLES_WIN\\ok\\Archive\\Projects" || return 1
}

# A drag of two folders: the shell asks about each in turn; the one refused
# with Cancel stays where it is and is not logged, the other one moves.
scenario_move_cancel_then_ok() {
  defaults
  make_samples cancel
  mkdir -p "$SAMPLES/cancel/Letters"
  log_mark
  ask move "$SAMPLES_WIN\\cancel\\Projects" "$SAMPLES_WIN\\cancel\\Letters" "$SAMPLES_WIN\\cancel\\Archive"
  dialog move-cancel || return 1
  expect "the dialog closed by Cancel" ambrix_cancel "$DIALOG" || { asked; return 1; }
  dialog move-second || return 1
  ambrix_click "$DIALOG" ok
  asked
  expect "shellop: one folder refused and skipped" equals "$ASKED" 1 || return 1
  expect "the refused folder in place" test -f "$SAMPLES/cancel/Projects/Plans/draft.txt" || return 1
  expect "the refused folder not moved" test ! -e "$SAMPLES/cancel/Archive/Projects" || return 1
  expect "the second folder moved" test -d "$SAMPLES/cancel/Archive/Letters" -a ! -e "$SAMPLES/cancel/Letters" ||
    return 1
  expect "only the second folder logged" \
    one_logged Move "$SAMPLES_WIN\\cancel\\Letters" "$SAMPLES_WIN\\cancel\\Archive\\Letters" || return 1
}

scenario_copy_not_intercepted() {
  defaults
  make_samples copy
  log_mark
  ask copy "$SAMPLES_WIN\\copy\\Projects" "$SAMPLES_WIN\\copy\\Archive"
  no_dialog || return 1
  asked
  expect "shellop: went ahead" equals "$ASKED" 0 || return 1
  expect "the copy made" test -f "$SAMPLES/copy/Archive/Projects/Plans/draft.txt" || return 1
  expect "the original kept" test -f "$SAMPLES/copy/Projects/Plans/draft.txt" || return 1
  expect "one line logged" \
    one_logged Copy "$SAMPLES_WIN\\copy\\Projects" "$SAMPLES_WIN\\copy\\Archive\\Projects" || return 1
}

scenario_deletions_labelled() {
  defaults
  make_samples del
  mkdir -p "$SAMPLES/del/Old"
  log_mark
  ask delete "$SAMPLES_WIN\\del\\Projects"
  no_dialog || return 1
  asked
  expect "Shift+Delete went ahead" equals "$ASKED" 0 || return 1
  ask recycle "$SAMPLES_WIN\\del\\Old"
  no_dialog || return 1
  asked
  expect "the delete to the Recycle Bin went ahead" equals "$ASKED" 0 || return 1
  expect "both folders gone" test ! -e "$SAMPLES/del/Projects" -a ! -e "$SAMPLES/del/Old" || return 1
  expect "the recycled folder in the Recycle Bin" test -d "$XDG_DATA_HOME/Trash/files/Old" || return 1
  expect "the deleted folder not in the Recycle Bin" test ! -e "$XDG_DATA_HOME/Trash/files/Projects" || return 1
  local lines
  lines=$(new_log_lines)
  expect "two lines logged" equals "$(printf '%s' "$lines" | grep -c .)" 2 || { echo "$lines"; return 1; }
  expect "Shift+Delete logged as a deletion to the void" \
    logged "$(sed -n 1p <<<"$lines")" "Delete to void" "$SAMPLES_WIN\\del\\Projects" Void || return 1
  expect "Delete logged as a deletion to the Recycle Bin" \
    logged "$(sed -n 2p <<<"$lines")" "Delete to Recycle Bin" "$SAMPLES_WIN\\del\\Old" "Recycle Bin" || return 1
}

scenario_debug_line() {
  defaults
  # Nothing is intercepted: only debug mode brings the dialog.
  ambrix_settings intercept= debug=on
  make_samples debug
  log_mark
  ask copy "$SAMPLES_WIN\\debug\\Projects" "$SAMPLES_WIN\\debug\\Archive"
  dialog debug || return 1
  # Label5, the debug line: white on red at 8,218, 209 x 17 (96 DPI).
  local X Y WIDTH HEIGHT WINDOW SCREEN s share
  eval "$(xdotool getwindowgeometry --shell "$DIALOG")"
  s=$((WIDTH * 1000 / 440))
  share=$(red_share "$WORK/shots/debug.png" $((209 * s / 1000)) $((17 * s / 1000)) $((8 * s / 1000)) $((218 * s / 1000)))
  ambrix_click "$DIALOG" ok
  asked
  expect "the red debug line showing (red share of its box: $share)" \
    awk -v v="$share" 'BEGIN { exit !(v > 0.4) }' || return 1
  expect "OK let the copy go ahead" equals "$ASKED" 0 || return 1
  local lines
  lines=$(new_log_lines)
  expect "the placement figures logged" grep -q ' AMB Window Left: ' <<<"$lines" || { echo "$lines"; return 1; }
  expect "the copy logged" logged "$(tail -n 1 <<<"$lines")" Copy "$SAMPLES_WIN\\debug\\Projects" \
    "$SAMPLES_WIN\\debug\\Archive\\Projects" || return 1
}

# The stand-in's own answers, and the two question forms that Explorer does
# not use for folders: a printer question and an ANSI one.
scenario_standin() {
  defaults
  ambrix_settings intercept=1234
  make_samples standin
  ask move "$SAMPLES_WIN\\standin\\Projects"
  asked
  expect "a bad command line refused" equals "$ASKED" 4 || return 1
  ask move "$SAMPLES_WIN\\standin\\Missing" "$SAMPLES_WIN\\standin\\Archive"
  asked
  expect "a missing source refused" equals "$ASKED" 5 || return 1
  expect "the missing source named" grep -qF 'Missing does not exist' "$WORK/shellop.out" || return 1
  log_mark
  # Printer operation codes are never intercepted, whatever intercept holds.
  ask printer-delete 'Office Printer'
  no_dialog || return 1
  asked
  expect "the printer question allowed" equals "$ASKED" 0 || return 1
  expect "asked through the printers' copy hook" grep -q '^  SwitchyardFactory .*IDYES' "$WORK/shellop.out" ||
    return 1
  expect "the printer question logged" one_logged "Unknown: Func: 19 / Flags: 0" 'Office Printer' "Recycle Bin" ||
    return 1
  # The ANSI form reaches the interceptor too (here: not intercepted).
  ambrix_settings intercept=
  log_mark
  ask --ansi rename "$SAMPLES_WIN\\standin\\Projects" Plans2025
  no_dialog || return 1
  asked
  expect "the ANSI rename went ahead" equals "$ASKED" 0 || return 1
  expect "renamed" test -d "$SAMPLES/standin/Plans2025" || return 1
  expect "asked through ICopyHookA" grep -q '(ICopyHookA): IDYES' "$WORK/shellop.out" || return 1
  expect "the rename logged" one_logged "Create/Rename folder" "$SAMPLES_WIN\\standin\\Projects" \
    "$SAMPLES_WIN\\standin\\Plans2025" || return 1
}

scenario_uninstall() {
  local log lines dir
  log=$(ambrix_log)
  lines=$(ambrix_log_lines)
  dir="$AMBRIX_DIR"
  ambrix_uninstall || return 1
  none_registered || return 1
  expect "no installed file left" test ! -e "$dir" || { find "$dir"; return 1; }
  expect "the activity log kept" equals "$(wc -l <"$log" 2>/dev/null)" "$lines" || return 1
  # The shell no longer finds a copy hook.
  make_samples gone
  ask move "$SAMPLES_WIN\\gone\\Projects" "$SAMPLES_WIN\\gone\\Archive"
  asked
  expect "shellop: no handler registered" equals "$ASKED" 6 || return 1
}

# --- run ---------------------------------------------------------------------

ALL=(install upgrade_keeps_settings downgrade_refused log_folder_rights move_ok move_cancel_then_ok copy_not_intercepted deletions_labelled debug_line standin
  uninstall)
e2e_run "$@"
