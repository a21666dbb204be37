#!/usr/bin/env bash
# End-to-end: Ambrix as a user meets it. Installs Ambrix-Setup.exe silently
# into the test prefix, asks the installed hooks through the shell's stand-in
# about real folders, answers the real dialog on the X display with real
# mouse clicks, reads the real activity log, and uninstalls at the end.
#
#   e2e.sh SETUP_EXE SHELLOP_EXE WORK_DIR [SCENARIO...]   (default: all)
#
# with AMBRIX_PRODUCT_VERSION, the product's version, AMBRIX_SETTINGS_EXE, the
# built settings window, and for the scenario
# next_release AMBRIX_NEXT_SETUP (the next release's Setup),
# AMBRIX_NEXT_PRODUCT_VERSION and AMBRIX_NEXT_DIR (its programs).
#
# Prints PASS or FAIL per scenario; exits non-zero when any failed.
set -uo pipefail
SETUP="$1"
SHELLOP="$2"
WORK="$(realpath -m "$3")"
shift 3
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tests/e2e/e2e-common.sh"
source "$ROOT/tests/e2e/e2e-rights.sh"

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
  for f in Ambrix.dll Switchyard.dll shellop.exe AmbrixSettings.exe ambrix.ini Translations/English.txt Translations/German.txt \
    Translations/French.txt Translations/Spanish.txt Uninstall.exe; do
    expect "$dir\\$f installed" test -f "$AMBRIX_DIR/$f" || return 1
  done
  # 32-bit Windows: the 32-bit pair alone.
  expect "the widths guarded named" \
    equals "$(reg_value "$AMBRIX_UNINSTALL_KEY" Comments)" "Guards 32-bit programs" || return 1
  expect "no 64-bit pair" test ! -e "$AMBRIX_DIR/Ambrix64.dll" -a ! -e "$AMBRIX_DIR/Switchyard64.dll" || return 1
  expect "the stand-in of the shell installed as built" cmp -s "$AMBRIX_DIR/shellop.exe" "$SHELLOP" || return 1
  expect "the 32-bit settings window installed as built" \
    cmp -s "$AMBRIX_DIR/AmbrixSettings.exe" "$AMBRIX_SETTINGS_EXE" || return 1
  start_menu_made "$dir" || return 1
  event_source_registered "$dir\\Ambrix.dll" || return 1
  # A signed build: what Setup wrote carries the build's signature, the
  # uninstaller (signed inside Setup) too.
  if [ -n "${AMBRIX_SIGN_PKCS12:-}" ]; then
    expect "the installed programs and the uninstaller signed" bash "$ROOT/tests/support/signatures_test.sh" \
      "$AMBRIX_SIGN_PKCS12" "$AMBRIX_SIGN_PASSWORD_FILE" "$WORK/signatures" \
      "$AMBRIX_DIR/Uninstall.exe" "$AMBRIX_DIR/Ambrix.dll" "$AMBRIX_DIR/Switchyard.dll" "$AMBRIX_DIR/shellop.exe" \
      "$AMBRIX_DIR/AmbrixSettings.exe" ||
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
  # Setup's log (%TEMP%\Ambrix-Setup.log) names what it did.
  local log version
  log=$(run_log Ambrix-Setup.log)
  version=$(reg_value "$AMBRIX_UNINSTALL_KEY" DisplayVersion)
  expect "the log starts with Setup's version and command line" \
    grep -qE "^Ambrix $(regex_quote "$version") Setup: started [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} as .*Ambrix-Setup\.exe.* /S\$" \
    <<<"$(head -n 1 <<<"$log")" || { echo "$log"; return 1; }
  expect "the log names what Setup did" run_logged "$log" 0 \
    "Installing into $dir, for 32-bit programs; the log folder C:\ProgramData\Ambrix\Logs" \
    "Installed Switchyard.dll" "Installed Ambrix.dll" "Installed the language files into $dir\Translations" \
    "Wrote $dir\Uninstall.exe and the entry among the installed programs" \
    "Set the rights of C:\ProgramData\Ambrix and C:\ProgramData\Ambrix\Logs" \
    "Wrote $dir\ambrix.ini (logfile=C:\ProgramData\Ambrix\Logs\activity)" \
    "Registered Switchyard.dll" "Registered Ambrix.dll" "Listed the interceptor in the handler list" \
    "Installed AmbrixSettings.exe" "Made the Start menu folder $AMBRIX_START_MENU" \
    "Finished: Ambrix $version is installed in $dir." || return 1
  expect "a silent installation does not open the settings window" \
    test -z "$(grep -F 'Opened Ambrix Settings' <<<"$log")" || return 1
}

scenario_upgrade_keeps_settings() {
  ambrix_settings intercept=13 fpx=5
  cp "$AMBRIX_DIR/ambrix.ini" "$WORK/ini.before"
  ambrix_install "$SETUP" || return 1
  expect "the user's ambrix.ini kept byte for byte" cmp "$WORK/ini.before" "$AMBRIX_DIR/ambrix.ini" || return 1
  expect "still in the handler list" key_exists "HKCR\\Switchyard.Factory\\SwitchyardHandlers\\$HANDLER" ||
    return 1
  expect "the log says the settings were kept" \
    run_logged "$(run_log Ambrix-Setup.log)" 0 "Kept $(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)\\ambrix.ini" ||
    return 1
}

# Setup over a newer installed version: refused with exit code 1638 and
# nothing changed, unless /ALLOWDOWNGRADE. The entry lists the product's
# version a.b.c; Setup compares the first three fields of whatever an entry
# lists, so that the forms of earlier Setups (1.0.0.14, the interceptor's file
# version, and the earliest ones' 1.0.14) count as older or the same.
scenario_downgrade_refused() {
  local version listed
  version=$(reg_value "$AMBRIX_UNINSTALL_KEY" DisplayVersion)
  expect "the listed version is the product's version" equals "$version" "$AMBRIX_PRODUCT_VERSION" || return 1
  cp "$AMBRIX_DIR/ambrix.ini" "$WORK/ini.before"
  local major=${version%%.*} rest=${version#*.}
  local minor=${rest%%.*} patch=${rest#*.}
  # listed DisplayVersion, then the exit code expected (1638 & 255: refused;
  # Wine passes on the low 8 bits).
  local cases=(
    "9.0.0.0 $((1638 & 255))"
    "$major.$minor.$((patch + 1)) $((1638 & 255))"
    "$major.$((minor + 1)) $((1638 & 255))"
    "$major.$minor.$patch.7 0"
    "$major.$minor.0.99 0"
    "$major.$minor.0.$patch 0"
    "$major.$minor.$((patch - 1)) 0"
  )
  local case listed_before want rc
  for case in "${cases[@]}"; do
    listed_before=${case% *}
    want=${case#* }
    wine reg add "$AMBRIX_UNINSTALL_KEY" /v DisplayVersion /d "$listed_before" /f >/dev/null 2>&1
    rc=0
    wine "$SETUP" /S || rc=$?
    expect "over a listed $listed_before: exit code $want" equals "$rc" "$want" || return 1
    listed=$(reg_value "$AMBRIX_UNINSTALL_KEY" DisplayVersion)
    if [ "$want" = 0 ]; then
      expect "this version listed after installing over $listed_before" equals "$listed" "$version" || return 1
    else
      expect "$listed_before still listed" equals "$listed" "$listed_before" || return 1
    fi
    expect "the settings untouched" cmp "$WORK/ini.before" "$AMBRIX_DIR/ambrix.ini" || return 1
  done
  wine reg add "$AMBRIX_UNINSTALL_KEY" /v DisplayVersion /d 9.0.0.0 /f >/dev/null 2>&1
  rc=0
  # The log where /LOG= puts it.
  wine "$SETUP" /S "/LOG=Z:${WORK//\//\\}\\refused.log" || rc=$?
  # 1638, ERROR_PRODUCT_VERSION; Wine passes on its low 8 bits.
  expect "refused with exit code 1638" equals "$rc" $((1638 & 255)) || return 1
  expect "the log given by /LOG= says why" run_logged "$(run_log "$WORK/refused.log")" 1638 \
    "Stopped: Ambrix 9.0.0.0 is installed, which is newer than this Ambrix $version. Nothing was changed." ||
    return 1
  listed=$(reg_value "$AMBRIX_UNINSTALL_KEY" DisplayVersion)
  expect "the newer version still listed" equals "$listed" 9.0.0.0 || return 1
  expect "the settings untouched" cmp "$WORK/ini.before" "$AMBRIX_DIR/ambrix.ini" || return 1
  rc=0
  wine "$SETUP" /S /ALLOWDOWNGRADE || rc=$?
  expect "/ALLOWDOWNGRADE installs (exit code 0)" equals "$rc" 0 || return 1
  expect "the older version listed" equals "$(reg_value "$AMBRIX_UNINSTALL_KEY" DisplayVersion)" "$version" ||
    return 1
}

# The installed files with their contents, without the user's settings and
# the uninstaller (which Setup writes itself).
installed_programs() {
  (cd "$AMBRIX_DIR" && find . -type f ! -name ambrix.ini ! -name Uninstall.exe -print0 | LC_ALL=C sort -z |
    xargs -0 sha256sum)
}

# The next release's Setup (the same programs, rebuilt: their file versions
# unchanged, their bytes not) over this one: it replaces every program and
# keeps the settings; this one over it is then refused. This one goes back
# in again for the scenarios after.
scenario_next_release() {
  [ -n "${AMBRIX_NEXT_SETUP:-}" ] || { echo "  AMBRIX_NEXT_SETUP is not set"; return 1; }
  ambrix_settings intercept=13 fpx=5
  cp "$AMBRIX_DIR/ambrix.ini" "$WORK/ini.before"
  installed_programs >"$WORK/programs.before"
  ambrix_install "$AMBRIX_NEXT_SETUP" || return 1
  expect "the next version listed" \
    equals "$(reg_value "$AMBRIX_UNINSTALL_KEY" DisplayVersion)" "$AMBRIX_NEXT_PRODUCT_VERSION" || return 1
  expect "the user's ambrix.ini kept byte for byte" cmp "$WORK/ini.before" "$AMBRIX_DIR/ambrix.ini" || return 1
  # The next Setup carries the marked copies (installer/next).
  local name
  for name in Ambrix.dll Switchyard.dll shellop.exe AmbrixSettings.exe; do
    expect "$name replaced by the next release's" cmp "$AMBRIX_NEXT_DIR/32/$name" "$AMBRIX_DIR/$name" || return 1
  done
  expect "every program changed" test -z "$(LC_ALL=C comm -12 <(LC_ALL=C sort "$WORK/programs.before") <(installed_programs | LC_ALL=C sort) |
    grep -v ' ./Translations/')" || return 1
  local rc=0
  wine "$SETUP" /S || rc=$?
  expect "this version over the next one refused (exit code 1638)" equals "$rc" $((1638 & 255)) || return 1
  expect "the next version still listed" \
    equals "$(reg_value "$AMBRIX_UNINSTALL_KEY" DisplayVersion)" "$AMBRIX_NEXT_PRODUCT_VERSION" || return 1
  rc=0
  wine "$SETUP" /S /ALLOWDOWNGRADE || rc=$?
  expect "back to this version with /ALLOWDOWNGRADE (exit code 0)" equals "$rc" 0 || return 1
  expect "this version's programs again" diff "$WORK/programs.before" <(installed_programs) || return 1
  expect "the settings kept again" cmp "$WORK/ini.before" "$AMBRIX_DIR/ambrix.ini" || return 1
}

# Installs with ambrix-rights.exe's record of the rights set (e2e-rights.sh).
install_recording_rights() {  # install_recording_rights [SETUP ARG...]
  rights_record_start
  ambrix_install "$SETUP" "$@"
  local installed=$?
  rights_record_stop
  return "$installed"
}

# The rights of the log folders and of the installation folder, as set on
# the objects themselves (e2e-rights.sh says what the record is and why).
scenario_log_folder_rights() {
  # What an interrupted run of log_names_taken left in the prefix's log folder.
  local logs_unix name
  logs_unix=$(win_to_unix "$LOGS_WIN")
  rm -rf "$logs_unix"/*.moved-aside*
  for name in activity.txt activity.old.txt; do
    [ -f "$logs_unix/$name" ] && [ ! -L "$logs_unix/$name" ] && [ "$(stat -c %h "$logs_unix/$name")" -eq 1 ] ||
      rm -rf "$logs_unix/$name"
  done
  install_recording_rights || return 1
  local dir
  dir=$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)
  expect "the rights meant, on the objects meant" \
    rights_as_meant "$(rights_meant_logs; rights_meant_install "$dir")" || return 1
  expect "the files and Translations among them" \
    grep -qF "inherited	$dir\\Translations\\English.txt	" "$RIGHTS_RECORD" || return 1
  expect "nothing users may not have" rights_never_given || return 1
  # A log folder that is a link: Setup changes nothing through it and fails.
  rights_refused_over_linked_logs ambrix_install "$SETUP" || return 1
  expect "the log says why" run_logged "$(run_log Ambrix-Setup.log)" 2 \
    "Setting the rights of the folders failed (ambrix-rights exit code 2)." \
    "Stopped: the installation failed (the reason above)." || return 1
  # The installation as it was, for the scenarios that follow.
  expect "installed again" ambrix_install "$SETUP" || return 1
}

# One Setup or uninstaller at a time. A stand-in for a running Setup holds
# the mutex that Setup holds while it runs; meanwhile Setup and the
# uninstaller each stop with 1618 (ERROR_INSTALL_ALREADY_RUNNING),
# change nothing, and append their reason to the log of the run they met,
# which keeps its lines.
scenario_one_setup_at_a_time() {
  local holder held
  holder="$(dirname "$(dirname "$SETUP")")/tests/e2e/ambrix_mutex_holder.exe"
  expect "the mutex holder built beside Setup" test -f "$holder" || return 1
  installed_state >"$WORK/state.before"
  local before
  before=$(run_log Ambrix-Setup.log)
  rm -f "$WORK/held" "$WORK/release"
  wine "$holder" 'Global\Ambrix-Setup' "Z:${WORK//\//\\}\\held" "Z:${WORK//\//\\}\\release" &
  held=$!
  local i
  for i in $(seq 1 600); do
    [ -e "$WORK/held" ] && break
    kill -0 "$held" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -e "$WORK/held" ]; then
    touch "$WORK/release"
    wait "$held"
    echo "  the holder did not take the mutex (exit code $?)"
    return 1
  fi
  local rc=0 urc=0 dir
  wine "$SETUP" /S || rc=$?
  # The uninstaller as the quiet uninstall command starts it (in place, _?=
  # unquoted, hence from a batch file). The command as a whole cannot be
  # tried here: Wine's cmd runs what follows && even when the program before
  # it failed (Windows' does not), so it would delete Uninstall.exe.
  dir=$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)
  printf '@"%s\\Uninstall.exe" /S _?=%s\r\n' "$dir" "$dir" >"$WINEPREFIX/drive_c/windows/temp/ambrix-uninstall.cmd"
  wine cmd /c 'C:\windows\temp\ambrix-uninstall.cmd' || urc=$?
  touch "$WORK/release"
  local hrc=0
  wait "$held" || hrc=$?
  expect "the holder held the mutex to the end" equals "$hrc" 0 || return 1
  # 1618; Wine passes on its low 8 bits.
  expect "Setup refused with exit code 1618" equals "$rc" $((1618 & 255)) || return 1
  expect "the uninstaller refused with exit code 1618" equals "$urc" $((1618 & 255)) || return 1
  expect "nothing changed" diff "$WORK/state.before" <(installed_state) || return 1
  local log reason="Stopped: Another Ambrix Setup or uninstaller is running (error 183 on the mutex Global\Ambrix-Setup). Nothing was changed: run this one again once the other one has finished."
  log=$(run_log Ambrix-Setup.log)
  expect "the log of the run met keeps its lines" equals "$(head -n "$(wc -l <<<"$before")" <<<"$log")" "$before" ||
    return 1
  expect "Setup's reason appended" run_logged "$log" 1618 "$reason" || return 1
  expect "the uninstaller's reason in its log" run_logged "$(run_log Ambrix-Uninstall.log)" 1618 "$reason" || return 1
  # Once the other run has ended, Setup runs again.
  expect "installs once the mutex is free" ambrix_install "$SETUP" || return 1
}

# Setup may run as the system account, whose temporary folder every user
# can add files to: what a user planted at the log's name is never written
# through. A second name of another file there (a hard link) is taken away
# and the log made anew; a folder there gets no log; Setup installs all the
# same. (A Unix symbolic link cannot stand for a Windows one here: Wine
# follows it in every file call, deleting included.)
scenario_log_name_planted() {
  local log elsewhere="$WORK/elsewhere.txt"
  log="$(temp_folder)/Ambrix-Setup.log"
  rm -rf "$log"
  printf 'a file of a user\r\n' >"$elsewhere"
  ln "$elsewhere" "$log"
  expect "installed over a second name at the log's name" ambrix_install "$SETUP" || return 1
  expect "the other file kept as it was" equals "$(cat "$elsewhere" 2>&1)" $'a file of a user\r' || return 1
  expect "the log made anew in its place" test "$(stat -c %h "$log")" = 1 || return 1
  expect "the log of the run" run_logged "$(run_log Ambrix-Setup.log)" 0 "Registered Ambrix.dll" || return 1
  rm -f "$log"
  mkdir "$log"
  local installed=0
  ambrix_install "$SETUP" || installed=$?
  local left
  left=$(ls -A "$log")
  rmdir "$log"
  expect "installed over a folder at the log's name" equals "$installed" 0 || return 1
  expect "nothing written into that folder" test -z "$left" || return 1
}

# What an installation consists of: its files with their contents and its
# entry among the installed programs and in the handler list.
installed_state() {
  (cd "$AMBRIX_DIR" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
  wine reg query "$AMBRIX_UNINSTALL_KEY" /s 2>/dev/null | tr -d '\r'
  wine reg query 'HKCR\Switchyard.Factory\SwitchyardHandlers' /s 2>/dev/null | tr -d '\r'
}

# Setup as a person runs it, on the display (tests/e2e/setup_pages.cpp): every
# text of its finish page can be read whole; a cancelled Setup exits with 1
# and says so in its log.
scenario_finish_page() {
  finish_page_readable "$WORK/shots/finish-page" "$AMBRIX_SETTINGS_EXE" || return 1
}

# A folder chosen with /D= gets the same rights; one that is a link is
# refused before anything is copied.
scenario_custom_folder_rights() {
  local custom='C:\AmbrixCustom\Tools\Ambrix' linked='C:\AmbrixCustom\Linked' elsewhere="$WORK/elsewhere-folder"
  ambrix_uninstall || return 1
  rm -rf "$(win_to_unix 'C:\AmbrixCustom')"
  install_recording_rights "/D=$custom" || return 1
  expect "installed where /D= said" equals "$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)" "$custom" ||
    return 1
  expect "the rights meant, on the folder chosen" \
    rights_as_meant "$(rights_meant_logs; rights_meant_install "$custom")" || return 1
  expect "Switchyard.dll among them" grep -qF "inherited	$custom\\Switchyard.dll	$SD_FILE" "$RIGHTS_RECORD" ||
    return 1
  ambrix_uninstall || return 1
  mkdir -p "$elsewhere"
  ln -s "$elsewhere" "$(win_to_unix 'C:\AmbrixCustom')/Linked"
  install_recording_rights "/D=$linked" 2>/dev/null
  local installed=$?
  expect "Setup failed over a linked installation folder" test "$installed" -ne 0 || return 1
  expect "nothing installed" test -z "$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)" || return 1
  expect "no rights set through the link" test -z "$(grep -F "$linked" "$RIGHTS_RECORD")" || return 1
  expect "nothing written where the link led" test -z "$(ls -A "$elsewhere")" || return 1
  rm -rf "$(win_to_unix 'C:\AmbrixCustom')"
  expect "installed again" ambrix_install "$SETUP" || return 1
}

# What stands at the log's names and is not a plain file (a folder, a second
# name of another file) is moved aside, and the log starts there.
scenario_log_names_taken() {
  local logs foreign="$WORK/foreign.txt"
  logs=$(win_to_unix "$LOGS_WIN")
  rm -rf "$logs/activity.txt" "$logs/activity.old.txt" "$logs"/*.moved-aside*
  mkdir "$logs/activity.txt"
  printf 'not a log\r\n' >"$foreign"
  expect "a second name of another file made" ln "$foreign" "$logs/activity.old.txt" || return 1
  install_recording_rights || return 1
  expect "the folder moved aside" grep -qxF "moved aside	$LOGS_WIN\\activity.txt	activity.txt.moved-aside" \
    <(rights_recorded) || return 1
  expect "the second name moved aside" \
    grep -qxF "moved aside	$LOGS_WIN\\activity.old.txt	activity.old.txt.moved-aside" <(rights_recorded) || return 1
  expect "no rights set on the other file" test -z "$(grep -F 'activity.old.txt' <(rights_recorded) | grep -v '^moved')" ||
    return 1
  defaults
  make_samples taken
  ask copy "$SAMPLES_WIN\\taken\\Projects" "$SAMPLES_WIN\\taken\\Archive"
  no_dialog || return 1
  asked
  expect "the copy went ahead" equals "$ASKED" 0 || return 1
  expect "a log where the folder was" test -f "$logs/activity.txt" || return 1
  expect "its first line the copy" logged "$(head -n 1 "$logs/activity.txt" | tr -d '\r')" Copy \
    "$SAMPLES_WIN\\taken\\Projects" "$SAMPLES_WIN\\taken\\Archive\\Projects" || return 1
  expect "the other file as it was" equals "$(tr -d '\r' <"$foreign")" "not a log" || return 1
  rm -rf "$logs"/*.moved-aside*
}

# The log of the test prefix outlives the runs: it must not rotate between
# counting its lines and reading the new ones.
defaults() {
  ambrix_settings intercept=1 debug=off cancelonly=off donotshow=off fpx=0 fpy=0 maxlogfilesize=2147483647 protect=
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

# A protect= list of a local tree and a share's tree: only what touches them
# is asked about, the rest goes ahead unasked and is logged. The share is the
# prefix's own (dosdevices/unc/fileserver/team), so its paths are real.
scenario_protected_folders() {
  defaults
  local ini="$AMBRIX_DIR/ambrix.ini" root="$SAMPLES_WIN\\prot" share='\\fileserver\team'
  rm -rf "${SAMPLES:?}/prot"
  mkdir -p "$SAMPLES/prot/Other/Letters" "$SAMPLES/prot/Guarded/Plans" "$SAMPLES/prot/Elsewhere/Notes" \
    "$SAMPLES/prot/Archive" "$SAMPLES/prot/share/Finance/Q1" "$SAMPLES/prot/share/Other"
  mkdir -p "$WINEPREFIX/dosdevices/unc/fileserver"
  ln -sfn "$SAMPLES/prot/share" "$WINEPREFIX/dosdevices/unc/fileserver/team"
  # The list written as a user would: a trailing backslash, another case.
  sed -i '/^protect=/Id' "$ini"
  printf 'protect=%s\r\n' "$root\\guarded\\;$share\\Finance" >>"$ini"

  log_mark
  ask move "$root\\Other\\Letters" "$root\\Archive"
  no_dialog || return 1
  asked
  expect "outside the trees: went ahead unasked" equals "$ASKED" 0 || return 1
  expect "the folder outside moved" test -d "$SAMPLES/prot/Archive/Letters" || return 1
  expect "logged as any move" one_logged Move "$root\\Other\\Letters" "$root\\Archive\\Letters" || return 1

  log_mark
  ask move "$root\\Guarded\\Plans" "$root\\Archive"
  dialog protect-source || return 1
  ambrix_click "$DIALOG" ok
  asked
  expect "from the tree: asked, then moved" test "$ASKED" -eq 0 -a -d "$SAMPLES/prot/Archive/Plans" || return 1
  expect "logged" one_logged Move "$root\\Guarded\\Plans" "$root\\Archive\\Plans" || return 1

  ask move "$root\\Elsewhere\\Notes" "$root\\Guarded"
  dialog protect-destination || return 1
  expect "into the tree: asked, and Cancel refuses" ambrix_cancel "$DIALOG" || { asked; return 1; }
  asked
  expect "refused" equals "$ASKED" 1 || return 1
  expect "the refused folder in place" test -d "$SAMPLES/prot/Elsewhere/Notes" || return 1

  log_mark
  ask move "$share\\Other" "$root\\Archive"
  no_dialog || return 1
  asked
  expect "outside the share's tree: went ahead unasked" equals "$ASKED" 0 || return 1
  expect "logged" one_logged Move "$share\\Other" "$root\\Archive\\Other" || return 1

  ask move '\\?\UNC\FILESERVER\team\finance\Q1' "$root\\Archive"
  dialog protect-share || return 1
  expect "in the share's tree, in its long form: asked, and Cancel refuses" ambrix_cancel "$DIALOG" ||
    { asked; return 1; }
  asked
  expect "refused" equals "$ASKED" 1 || return 1
  expect "the share's folder in place" test -d "$SAMPLES/prot/share/Finance/Q1" || return 1
  sed -i '/^protect=/Id' "$ini"
  rm -f "$WINEPREFIX/dosdevices/unc/fileserver/team"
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

# Settings given on Setup's command line (/INTERCEPT=13 ...). A value that
# may not be written stops Setup with exit code 1639 before it installs or
# changes anything, its log naming the value and what the setting takes; a
# first installation writes the values given into the file it writes, and
# an installation over one changes the lines of the values given only.
scenario_settings_given() {
  local rc dir expected="$WORK/ini.expected" given=(intercept=13 donotshow=on logrefused=on eventlog=on
    maxlogfilesize=4096 'logfile=C:\ProgramData\Ambrix\Logs\given activity'
    'protect=D:\My Projects;%USERPROFILE%\Documents;\\server\share\[Finance]')
  ambrix_uninstall || return 1
  rc=0
  wine "$SETUP" /S /DONOTSHOW=on /INTERCEPT=31 || rc=$?
  # 1639, ERROR_INVALID_COMMAND_LINE; Wine passes on its low 8 bits.
  expect "a bad value refused (exit code 1639)" equals "$rc" $((1639 & 255)) || return 1
  expect "the log names the value and what the setting takes" run_logged "$(run_log Ambrix-Setup.log)" 1639 \
    "Stopped: /INTERCEPT=31: intercept takes the digits of the operations to confirm, each at most once and in rising order (1 move, 2 copy, 3 delete, 4 rename or create: 13 confirms moves and deletions), or nothing. Nothing was installed or changed." ||
    return 1
  expect "nothing installed" test -z "$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)" || return 1
  expect "no installation folder" test ! -e "$(win_to_unix 'C:\Program Files\Ambrix')" || return 1

  # Switches in any case; a value with a space quoted whole. The folders to
  # guard reach the file as given: the variable for each user's Ambrix to
  # expand, the share and the brackets as they are.
  local switches=() kv key
  for kv in "${given[@]}"; do
    key=${kv%%=*}
    switches+=("/${key^^}=${kv#*=}")
  done
  switches[1]=/DonotShow=on
  ambrix_install "$SETUP" "${switches[@]}" || return 1
  dir=$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)
  ini_with "$ROOT/ambrix/ambrix.ini" 'logfile=C:\ProgramData\Ambrix\Logs\activity' "${given[@]}" >"$expected"
  expect "the values given in the file, the rest as shipped" cmp "$expected" "$AMBRIX_DIR/ambrix.ini" ||
    { diff "$expected" "$AMBRIX_DIR/ambrix.ini"; return 1; }
  expect "the log says what was set" run_logged "$(run_log Ambrix-Setup.log)" 0 \
    "Set $(IFS=,; sed 's/,/, /g' <<<"${given[*]}") in $dir\ambrix.ini" || return 1

  # Over the installation: one value given, one line changed.
  cp "$AMBRIX_DIR/ambrix.ini" "$WORK/ini.before"
  ambrix_install "$SETUP" /FPY=25 || return 1
  ini_with "$WORK/ini.before" fpy=25 >"$expected"
  expect "only the line of the value given changed" cmp "$expected" "$AMBRIX_DIR/ambrix.ini" ||
    { diff "$WORK/ini.before" "$AMBRIX_DIR/ambrix.ini"; return 1; }

  # A bad value over the installation changes nothing.
  installed_state >"$WORK/state.before"
  rc=0
  wine "$SETUP" /S /FPX=5 /MAXLOGFILESIZE=10 || rc=$?
  expect "a bad value over the installation refused (exit code 1639)" equals "$rc" $((1639 & 255)) || return 1
  expect "nothing changed" diff "$WORK/state.before" <(installed_state) || return 1
  expect "the log says why" run_logged "$(run_log Ambrix-Setup.log)" 1639 \
    "Stopped: /MAXLOGFILESIZE=10: maxlogfilesize takes a whole number of bytes from 1024 to 2147483647. Nothing was installed or changed." ||
    return 1
  # The log where the scenarios after this one read it.
  ambrix_install "$SETUP" '/LOGFILE=C:\ProgramData\Ambrix\Logs\activity' || return 1
  expect "the log back in its place" equals "$(ambrix_setting logfile)" 'C:\ProgramData\Ambrix\Logs\activity'
}

scenario_uninstall() {
  local log lines dir
  log=$(ambrix_log)
  lines=$(ambrix_log_lines)
  dir="$AMBRIX_DIR"
  ambrix_uninstall || return 1
  none_registered || return 1
  expect "no installed file left" test ! -e "$dir" || { find "$dir"; return 1; }
  start_menu_removed || return 1
  event_source_removed || return 1
  expect "the activity log kept" equals "$(wc -l <"$log" 2>/dev/null)" "$lines" || return 1
  # The shell no longer finds a copy hook.
  make_samples gone
  ask move "$SAMPLES_WIN\\gone\\Projects" "$SAMPLES_WIN\\gone\\Archive"
  asked
  expect "shellop: no handler registered" equals "$ASKED" 6 || return 1
}

# --- run ---------------------------------------------------------------------

ALL=(install upgrade_keeps_settings downgrade_refused next_release one_setup_at_a_time log_name_planted finish_page log_folder_rights custom_folder_rights log_names_taken move_ok move_cancel_then_ok copy_not_intercepted deletions_labelled protected_folders debug_line standin
  settings_given uninstall)
e2e_run "$@"
