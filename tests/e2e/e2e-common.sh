# shellcheck shell=bash
# Sourced by the end-to-end runs (e2e.sh, e2e_wow64.sh) with SETUP (the
# installer) and WORK (their work folder) set: the test's folders, the
# helpers of the scenarios, and the run of them.
source "$ROOT/tests/harness/installed.sh"
source "$ROOT/tests/e2e/e2e-expect.sh"

[ -n "${WINEPREFIX:-}" ] || { echo "FAIL: WINEPREFIX is not set (the tests never use ~/.wine)"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY: the dialog needs an X display (scripts/test.sh starts Xvfb)"; exit 1; }
# The Start menu entries that Setup makes stay links in the prefix: Wine's
# menu builder would copy them into the desktop's menus.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"

DISPATCHER='{F30EC3AD-93AE-11D3-BB7D-00C0F045F61B}'
HANDLER='{E5335CFF-AE96-40E8-85AF-65BAF412FE51}'
TYPELIBS=('{F30EC3A0-93AE-11D3-BB7D-00C0F045F61B}' '{5ABB4964-5FE5-4DA9-ABA6-5672A8DE0AE1}'
  '{7D3F2E1A-5C4B-4E8A-9B61-2A9C0F4D6E31}')
APPROVED='HKLM\Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved'

rm -rf "$WORK"
mkdir -p "$WORK/shots"
# The Recycle Bin of Wine is the XDG trash: keep the test's own.
export XDG_DATA_HOME="$WORK/xdg"
mkdir -p "$XDG_DATA_HOME"
# shellcheck disable=SC2034 # the scenarios' name of it
SAMPLES_WIN='C:\AmbrixE2E'
SAMPLES="$WINEPREFIX/drive_c/AmbrixE2E"

# --- helpers ---------------------------------------------------------------


# The registry view: "wine reg" is a 32-bit program, which sees the 32-bit view
# of a WoW64 prefix; AMBRIX_REG_VIEW=/reg:64 shows it the 64-bit one (unset:
# no argument at all).
# shellcheck disable=SC2086
key_exists() { wine reg query "$1" ${AMBRIX_REG_VIEW:-} >/dev/null 2>&1; }
key_absent() { ! key_exists "$1"; }
# shellcheck disable=SC2086
value_absent() { ! wine reg query "$1" /v "$2" ${AMBRIX_REG_VIEW:-} >/dev/null 2>&1; }

# Folders for one scenario: C:\AmbrixE2E\<name>\Projects (with files) and
# C:\AmbrixE2E\<name>\Archive.
make_samples() {  # make_samples NAME
  rm -rf "${SAMPLES:?}/$1"
  mkdir -p "$SAMPLES/$1/Projects/Plans" "$SAMPLES/$1/Archive"
  printf 'draft\r\n' >"$SAMPLES/$1/Projects/Plans/draft.txt"
}

# Runs the stand-in in the background; ASKER is its process.
ask() {  # ask ARGS...
  wine "$SHELLOP" "$@" >"$WORK/shellop.out" 2>&1 &
  ASKER=$!
}

# Waits for the stand-in; ASKED is its exit code. Its output is shown when a
# scenario fails. A question still open after two minutes (a dialog nobody
# answered) fails the scenario instead of holding the run until its timeout.
asked() {
  ASKED=0
  local i
  for i in $(seq 1 1200); do
    kill -0 "$ASKER" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$ASKER" 2>/dev/null; then
    echo "  the stand-in did not end within 120 s" >>"$WORK/scenario.out"
    kill "$ASKER" 2>/dev/null
  fi
  wait "$ASKER" || ASKED=$?
  tr -d '\r' <"$WORK/shellop.out" >>"$WORK/scenario.out"
}

# The dialog of the running question, painted, with a picture of it saved.
dialog() {  # dialog SHOT_NAME  -> sets DIALOG
  DIALOG=$(ambrix_wait_dialog "$ASKER" 60) || {
    echo "  no dialog appeared"
    kill "$ASKER" 2>/dev/null
    asked
    return 1
  }
  ambrix_screenshot "$DIALOG" "$WORK/shots/$1.png"
}

# The question ends without any dialog showing on the way.
no_dialog() {
  local wid
  if wid=$(ambrix_wait_dialog "$ASKER" 60); then
    echo "  a dialog appeared"
    ambrix_click "$wid" ok
    return 1
  fi
}

# Setup's log (Ambrix-Setup.log) or the uninstaller's (Ambrix-Uninstall.log)
# in the temporary folder, or the file named, as UTF-8 text without CRs.
run_log() {  # run_log NAME|UNIX_PATH
  local file="$1"
  [[ $file == /* ]] || file="$(temp_folder)/$1"
  iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r'
}

# The temporary folder of the prefix's user, where Setup runs (Unix path).
temp_folder() {
  [ -n "${TEMP_UNIX:-}" ] || TEMP_UNIX=$(win_to_unix "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')")
  echo "$TEMP_UNIX"
}

# Each line wanted is in the log; the last one says the exit code.
run_logged() {  # run_logged LOG_TEXT EXIT_CODE LINE...
  local text="$1" code="$2" line
  shift 2
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$text" || { echo "  not in the log: $line"; echo "$text" | sed 's/^/  | /'; return 1; }
  done
  [ "$(tail -n 1 <<<"$text")" = "Exit code $code" ] ||
    { echo "  the log does not end with \"Exit code $code\":"; echo "$text" | sed 's/^/  | /'; return 1; }
}

# Setup run through its pages on the display by tests/e2e/setup_pages.cpp,
# over the installation there: the finish page's texts readable whole (its
# picture goes to SHOT.png), Setup's exit code 0 and its log saying so, and
# the settings window, offered there, started by Finish (a recorder stands in
# for it, then the built one SETTINGS_EXE is put back); then a Setup
# cancelled on its first page: exit code 1, and its log says so.
finish_page_readable() {  # finish_page_readable SHOT SETTINGS_EXE
  local driver recorder record="$WORK/settings-started.txt" rc=0 dir
  driver="$(dirname "$(dirname "$SETUP")")/tests/e2e/ambrix_setup_pages.exe"
  recorder="$(dirname "$(dirname "$SETUP")")/tests/ambrix/ambrix_cmdline_recorder.exe"
  expect "the page driver built beside Setup" test -f "$driver" || return 1
  expect "the recorder built beside Setup" test -f "$recorder" || return 1
  dir=$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)
  rm -f "$record"
  AMBRIX_RECORDER_OUT="Z:${record//\//\\}" wine "$driver" finish "$SETUP" "Z:${1//\//\\}.bmp" \
    "Z:${recorder//\//\\}" "$dir\\AmbrixSettings.exe" || rc=$?
  [ -f "$1.bmp" ] && convert "$1.bmp" "$1.png" && rm -f "$1.bmp"
  if [ "$rc" -ne 0 ]; then
    echo "  Setup's log of the run:"
    run_log Ambrix-Setup.log 2>&1 | tail -n 20 | sed 's/^/    /'
  fi
  expect "every text of the finish page readable (picture: $1.png)" equals "$rc" 0 || return 1
  expect "the log of the run through the pages" \
    run_logged "$(run_log Ambrix-Setup.log)" 0 "Registered Ambrix.dll" "Opened Ambrix Settings" || return 1
  # Explorer starts it, after Setup may have ended.
  local i
  for i in $(seq 1 600); do
    [ -s "$record" ] && break
    sleep 0.1
  done
  expect "Finish started the installed settings window" \
    equals "$(tr -d '\r' <"$record" 2>/dev/null)" "\"$dir\\AmbrixSettings.exe\"" || return 1
  cp "$2" "$(win_to_unix "$dir")/AmbrixSettings.exe" || return 1
  rc=0
  wine "$driver" cancel "$SETUP" || rc=$?
  expect "Cancel on the first page ends Setup with 1" equals "$rc" 0 || return 1
  expect "the log says it was cancelled" \
    run_logged "$(run_log Ambrix-Setup.log)" 1 "Stopped: cancelled by the user." || return 1
}

LOG_BEFORE=0
log_mark() { LOG_BEFORE=$(ambrix_log_lines); }
new_log_lines() { tail -n +"$((LOG_BEFORE + 1))" "$(ambrix_log)" 2>/dev/null | tr -d '\r'; }

# One operation line: time stamp, user, label, source ---> destination.
logged() {  # logged LINE LABEL SOURCE DESTINATION
  local stamp="${1:0:17}" rest="${1:18}"
  [[ $stamp =~ ^[0-9]{8}\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] || { echo "  no time stamp in: $1"; return 1; }
  [[ $rest == "User: "?*" | $2 | $3 ---> $4" ]] || {
    echo "  log line: $1"
    echo "  wanted:   <time> User: <user> | $2 | $3 ---> $4"
    return 1
  }
}

one_logged() {  # one_logged LABEL SOURCE DESTINATION
  local lines
  lines=$(new_log_lines)
  [ "$(printf '%s' "$lines" | grep -c .)" -eq 1 ] || { echo "  new log lines:"; echo "$lines"; return 1; }
  logged "$lines" "$@"
}

# Fraction (0..1) of pure red pixels in a box of a picture.
red_share() {  # red_share PNG WIDTH HEIGHT X Y
  convert "$1" -crop "${2}x${3}+${4}+${5}" +repage -fuzz 10% -fill black +opaque '#FF0000' \
    -fill white -opaque '#FF0000' -colorspace Gray -format '%[fx:mean]' info:
}

# Both components registered, in the registry view AMBRIX_REG_VIEW names,
# from the DLLs given, and joined by the handler list.
registered() {  # registered DISPATCHER_PATH INTERCEPTOR_PATH
  expect "the dispatcher registered from the installed folder" \
    equals "$(reg_value "HKCR\\CLSID\\$DISPATCHER\\InprocServer32" "")" "$1" || return 1
  expect "the dispatcher as the copy hook of folders" \
    equals "$(reg_value 'HKCR\Directory\shellex\CopyHookHandlers\SwitchyardFactory' "")" "$DISPATCHER" || return 1
  expect "the dispatcher as the copy hook of printers" \
    equals "$(reg_value 'HKCR\Printers\shellex\CopyHookHandlers\SwitchyardFactory' "")" "$DISPATCHER" || return 1
  expect "the dispatcher approved" equals "$(reg_value "$APPROVED" "$DISPATCHER")" "Switchyard Factory" || return 1
  expect "the interceptor registered from the installed folder" \
    equals "$(reg_value "HKCR\\CLSID\\$HANDLER\\InprocServer32" "")" "$2" || return 1
  expect "the interceptor in the handler list" \
    key_exists "HKCR\\Switchyard.Factory\\SwitchyardHandlers\\$HANDLER" || return 1
}

# No key of ours left, in the registry view AMBRIX_REG_VIEW names.
none_registered() {
  local k
  for k in 'HKCR\Switchyard.Factory' 'HKCR\Switchyard.Factory.1' "HKCR\\CLSID\\$DISPATCHER" \
    "HKCR\\CLSID\\$HANDLER" 'HKCR\Ambrix.Handler' 'HKCR\Directory\shellex\CopyHookHandlers\SwitchyardFactory' \
    'HKCR\Printers\shellex\CopyHookHandlers\SwitchyardFactory' "$AMBRIX_UNINSTALL_KEY" \
    "HKCR\\TypeLib\\${TYPELIBS[0]}" "HKCR\\TypeLib\\${TYPELIBS[1]}" "HKCR\\TypeLib\\${TYPELIBS[2]}"; do
    expect "no key $k" key_absent "$k" || return 1
  done
  expect "no approval of the dispatcher" value_absent "$APPROVED" "$DISPATCHER" || return 1
}

# --- run ---------------------------------------------------------------------

# Runs the scenarios named (default: ALL, in order), each a function
# scenario_NAME; prints PASS or FAIL per scenario and returns non-zero when any
# failed.
e2e_run() {  # e2e_run [SCENARIO...]
  local SCENARIOS s failed=0
  if [ $# -gt 0 ]; then SCENARIOS=("$@"); else SCENARIOS=("${ALL[@]}"); fi
  # A clean start: an installation left by the demo or an earlier run goes.
  ambrix_uninstall || { echo "FAIL: could not remove an earlier installation"; exit 1; }
  rm -rf "$SAMPLES"

  for s in "${SCENARIOS[@]}"; do
    : >"$WORK/scenario.out"
    if "scenario_$s" >>"$WORK/scenario.out" 2>&1; then
      echo "PASS $s"
    else
      echo "FAIL $s"
      sed 's/^/    /' "$WORK/scenario.out"
      failed=$((failed + 1))
      # A question left hanging (its dialog never answered) ends here.
      [ -n "${ASKER:-}" ] && kill "$ASKER" 2>/dev/null
      # The scenarios build on the installation.
      [ "$s" = install ] && break
    fi
  done
  # Whatever happened, nothing of ours stays installed in the test prefix.
  ambrix_uninstall >/dev/null 2>&1
  rm -rf "$SAMPLES"
  echo "$failed of ${#SCENARIOS[@]} scenarios failed"
  [ "$failed" -eq 0 ]
}
