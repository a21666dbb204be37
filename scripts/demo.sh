#!/usr/bin/env bash
# The demo: installs what is missing, builds the components of both widths and
# the installer, installs Ambrix silently into a 64-bit (WoW64) Wine prefix of
# its own (build/demo/wine64, apart from the tests' prefixes, which the tests
# expect clean), makes two sample folders and has the 64-bit stand-in of the
# shell move one into the other with moves guarded: the 64-bit road, from the
# 64-bit Switchyard to the 64-bit Ambrix, as 64-bit Explorer takes it. With a display the dialog appears there for you to answer;
# without one it runs on its own Xvfb, saves a picture of the dialog
# (build/demo/dialog.png) and clicks OK itself. Then it shows the answer,
# where the folder is now and the new lines of the activity log.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${AMBRIX_BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-$(nproc)}"

bash "$ROOT/scripts/setup.sh"
source "$ROOT/scripts/wine-session.sh"
source "$ROOT/tests/harness/installed.sh"
mkdir -p "$BUILD/demo"

# A display that cannot be opened (a stale forwarded one) counts as none.
if [ -n "${DISPLAY:-}" ] && ! xdpyinfo >/dev/null 2>&1; then
  echo "demo: the display $DISPLAY cannot be opened; using a virtual one"
  unset DISPLAY
fi

echo "demo: building (first time: a few minutes)"
# Both trees, as the test command builds them: the 64-bit one first, whose
# DLLs the installer carries. The build runs some of its tools under Wine in
# the tests' prefix of each width. The components, the installer and the
# tools; the test programs are the test command's.
: >"$BUILD/demo/build.log"
build_tree() {  # build_tree win32|win64 TARGET... (cmake arguments after --); the tree's preset
  local tree="$1" targets=() extra=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do targets+=(--target "$1"); shift; done
  [ $# -gt 0 ] && { shift; extra=("$@"); }
  wine_env "$BUILD" "$tree"
  prepare_prefix
  if ! { cmake --preset "$tree" -S "$ROOT" -B "$BUILD/$tree" -DAMBRIX_WINEPREFIX="$WINEPREFIX" "${extra[@]}" &&
    cmake --build "$BUILD/$tree" -j "$JOBS" "${targets[@]}"; } >>"$BUILD/demo/build.log" 2>&1; then
    tail -n 30 "$BUILD/demo/build.log"
    echo "demo: the build failed (see $BUILD/demo/build.log)"
    exit 1
  fi
}
build_tree win64 Ambrix Switchyard shellop winehold
build_tree win32 installer -- -DAMBRIX_X64_TREE="$BUILD/win64"
setup="$BUILD/win32/installer/Ambrix-Setup.exe"
[ -f "$setup" ] || { echo "demo: no installer was built (see $BUILD/demo/build.log)"; exit 1; }

trap wine_session_stop EXIT
wine_session_start "$BUILD/demo" "" win64
own_display=$([ -n "${XVFB_PID:-}" ] && echo yes || echo no)
wine_hold_start "$BUILD/win64/tests/harness/winehold.exe"

# A second run installs over the first, which keeps its settings.
ambrix_install "$setup"
ambrix_set intercept 1
log=$(ambrix_log)
echo "demo: installed into $(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation) (moves guarded: intercept=1)"
echo "demo: activity log $(ambrix_setting logfile).txt"
echo "demo: $(reg_value "$AMBRIX_UNINSTALL_KEY" Comments); in the 64-bit registry view the copy hook is"
echo "  $(AMBRIX_REG_VIEW=/reg:64 reg_value 'HKCR\CLSID\{F30EC3AD-93AE-11D3-BB7D-00C0F045F61B}\InprocServer32' '') and the handler"
echo "  $(AMBRIX_REG_VIEW=/reg:64 reg_value 'HKCR\CLSID\{E5335CFF-AE96-40E8-85AF-65BAF412FE51}\InprocServer32' '')"

# Sample folders, made afresh every run.
samples="$WINEPREFIX/drive_c/AmbrixDemo"
rm -rf "$samples"
mkdir -p "$samples/Reports/2024" "$samples/Archive"
printf 'Quarterly figures\r\n' >"$samples/Reports/2024/Q1.txt"
printf 'Minutes\r\n' >"$samples/Reports/minutes.txt"
before=$(ambrix_log_lines)

echo
echo "demo: the 64-bit stand-in of the shell asks the 64-bit Switchyard, which asks the 64-bit Ambrix:"
echo "demo: shellop move C:\\AmbrixDemo\\Reports C:\\AmbrixDemo\\Archive   (build/win64/tools/shellop.exe)"
out="$BUILD/demo/shellop.txt"
wine "$BUILD/win64/tools/shellop.exe" move 'C:\AmbrixDemo\Reports' 'C:\AmbrixDemo\Archive' >"$out" 2>&1 &
asker=$!
if [ "$own_display" = yes ]; then
  if wid=$(ambrix_wait_dialog "$asker" 60); then
    ambrix_screenshot "$wid" "$BUILD/demo/dialog.png"
    echo "demo: the dialog appeared; picture saved as $BUILD/demo/dialog.png; clicking OK"
    ambrix_click "$wid" ok
  else
    echo "demo: no dialog appeared"
  fi
else
  echo "demo: answer the dialog on your display ($DISPLAY)"
fi
status=0
wait "$asker" || status=$?
tr -d '\r' <"$out" | sed 's/^/  /'

echo
if [ -d "$samples/Archive/Reports" ] && [ ! -e "$samples/Reports" ]; then
  echo "demo: the folder moved: C:\\AmbrixDemo\\Reports is now C:\\AmbrixDemo\\Archive\\Reports"
  find "$samples/Archive" -mindepth 1 | sed "s|^$samples|  C:\\\\AmbrixDemo|; s|/|\\\\|g"
else
  echo "demo: the folder did not move (shellop exit code $status)"
fi
echo "demo: new lines of the activity log:"
if [ -f "$log" ] && [ "$(wc -l <"$log")" -gt "$before" ]; then
  tail -n +"$((before + 1))" "$log" | tr -d '\r' | sed 's/^/  /'
else
  echo "  (none)"
fi
exit "$status"
