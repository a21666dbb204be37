#!/usr/bin/env bash
# End-to-end on 64-bit Windows: Ambrix-Setup.exe installs both pairs into the
# WoW64 prefix, each registered in its own registry view from the one folder;
# the 64-bit and the 32-bit stand-ins of the shell each reach the interceptor
# of their width, which write into the one log; the uninstaller leaves
# neither view with a key of ours.
#
#   e2e_wow64.sh SETUP_EXE SHELLOP32_EXE SHELLOP64_EXE WINEHOLD64_EXE WORK_DIR [SCENARIO...]
#
# WINEPREFIX names the WoW64 prefix (WINEARCH=win64), AMBRIX_SETTINGS_EXE64
# the built 64-bit settings window. Prints PASS or FAIL per
# scenario; exits non-zero when any failed.
set -uo pipefail
SETUP="$1"
SHELLOP32="$2"
SHELLOP64="$3"
HOLD64="$4"
WORK="$(realpath -m "$5")"
shift 5
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ "${WINEARCH:-}" = win64 ] || { echo "FAIL: WINEARCH=win64 expected (a WoW64 prefix)"; exit 1; }
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/tests/e2e/e2e-common.sh"
source "$ROOT/tests/e2e/e2e-rights.sh"
SHELLOP="$SHELLOP64"

# This prefix is not the one the test run holds.
prepare_prefix
wine_hold_own "$HOLD64"

# --- scenarios ---------------------------------------------------------------

scenario_install() {
  rights_record_start
  ambrix_install "$SETUP" || return 1
  rights_record_stop
  local dir
  dir=$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)
  # Both pairs and everything beside them (e2e-rights.sh).
  expect "the rights meant, on the objects meant" \
    rights_as_meant "$(rights_meant_logs; rights_meant_install "$dir")" || return 1
  expect "Switchyard64.dll among them" grep -qF "inherited	$dir\\Switchyard64.dll	$SD_FILE" "$RIGHTS_RECORD" ||
    return 1
  # Where a 32-bit installation was, so that an upgrade stays in place.
  expect "installed into the 32-bit Program Files" equals "$dir" 'C:\Program Files (x86)\Ambrix' || return 1
  expect "the widths guarded named" \
    equals "$(reg_value "$AMBRIX_UNINSTALL_KEY" Comments)" "Guards 64-bit and 32-bit programs" || return 1
  local f
  for f in Ambrix.dll Switchyard.dll Ambrix64.dll Switchyard64.dll shellop.exe shellop64.exe AmbrixSettings.exe ambrix.ini \
    Translations/English.txt Uninstall.exe; do
    expect "$dir\\$f installed" test -f "$AMBRIX_DIR/$f" || return 1
  done
  expect "the 32-bit stand-in as shellop.exe" cmp -s "$AMBRIX_DIR/shellop.exe" "$SHELLOP32" || return 1
  expect "the 64-bit stand-in as shellop64.exe" cmp -s "$AMBRIX_DIR/shellop64.exe" "$SHELLOP64" || return 1
  expect "the 64-bit settings window installed" cmp -s "$AMBRIX_DIR/AmbrixSettings.exe" "$AMBRIX_SETTINGS_EXE64" ||
    return 1
  start_menu_made "$dir" || return 1
  event_source_registered "$dir\\Ambrix64.dll" || return 1
  expect "the logfile set" equals "$(ambrix_setting logfile)" 'C:\ProgramData\Ambrix\Logs\activity' || return 1
  echo "64-bit view:"
  AMBRIX_REG_VIEW=/reg:64 registered "$dir\\Switchyard64.dll" "$dir\\Ambrix64.dll" || return 1
  echo "32-bit view:"
  AMBRIX_REG_VIEW=/reg:32 registered "$dir\\Switchyard.dll" "$dir\\Ambrix.dll" || return 1
}

# Each width's shell asks its own dispatcher, which asks the interceptor of
# its width: a guarded move from the 64-bit stand-in, answered OK, and a copy
# logged unasked from the 32-bit one, both in the one log.
scenario_both_widths_asked() {
  ambrix_settings intercept=1 debug=off cancelonly=off donotshow=off fpx=0 fpy=0 maxlogfilesize=2147483647
  make_samples wide
  log_mark
  SHELLOP="$SHELLOP64" ask move "$SAMPLES_WIN\\wide\\Projects" "$SAMPLES_WIN\\wide\\Archive"
  dialog move-64 || return 1
  ambrix_click "$DIALOG" ok
  asked
  expect "the 64-bit shell went ahead" equals "$ASKED" 0 || return 1
  expect "asked by the 64-bit stand-in" grep -q '^  SwitchyardFactory .*IDYES' "$WORK/shellop.out" || return 1
  expect "the folder moved" test -f "$SAMPLES/wide/Archive/Projects/Plans/draft.txt" || return 1
  expect "the 64-bit interceptor logged it" \
    one_logged Move "$SAMPLES_WIN\\wide\\Projects" "$SAMPLES_WIN\\wide\\Archive\\Projects" || return 1
  log_mark
  SHELLOP="$SHELLOP32" ask copy "$SAMPLES_WIN\\wide\\Archive\\Projects" "$SAMPLES_WIN\\wide"
  no_dialog || return 1
  asked
  expect "the 32-bit shell went ahead" equals "$ASKED" 0 || return 1
  expect "the copy made" test -f "$SAMPLES/wide/Projects/Plans/draft.txt" || return 1
  expect "the 32-bit interceptor logged it into the same log" \
    one_logged Copy "$SAMPLES_WIN\\wide\\Archive\\Projects" "$SAMPLES_WIN\\wide\\Projects" || return 1
}

# The finish page with the longer texts of 64-bit Windows (both widths, the
# 32-bit Program Files).
scenario_finish_page() {
  finish_page_readable "$WORK/shots/finish-page-wow64" "$AMBRIX_SETTINGS_EXE64" || return 1
}

scenario_uninstall() {
  local log lines dir="$AMBRIX_DIR"
  log=$(ambrix_log)
  lines=$(ambrix_log_lines)
  ambrix_uninstall || return 1
  echo "64-bit view:"
  AMBRIX_REG_VIEW=/reg:64 none_registered || return 1
  echo "32-bit view:"
  AMBRIX_REG_VIEW=/reg:32 none_registered || return 1
  expect "no installed file left" test ! -e "$dir" || { find "$dir"; return 1; }
  start_menu_removed || return 1
  event_source_removed || return 1
  expect "the activity log kept" equals "$(wc -l <"$log" 2>/dev/null)" "$lines" || return 1
  make_samples gone
  local shellop
  for shellop in "$SHELLOP64" "$SHELLOP32"; do
    SHELLOP="$shellop" ask move "$SAMPLES_WIN\\gone\\Projects" "$SAMPLES_WIN\\gone\\Archive"
    asked
    expect "no handler registered for $shellop" equals "$ASKED" 6 || return 1
  done
}

# --- run ---------------------------------------------------------------------

ALL=(install both_widths_asked finish_page uninstall)
e2e_run "$@"
