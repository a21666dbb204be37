#!/usr/bin/env bash
# Builds both widths with scripts/test.sh (which lists the tests there and
# runs none) and runs the dispatcher bench in each width's own prefix
# (build/wine, build/wine64) on a display of its own; prints one table per
# width. The bench registers its classes in the prefix for the run and puts
# back what was there.
# AMBRIX_WIDTHS="win32" (or "win64") runs one width; further arguments go to
# dispatch_bench.exe (rounds, then the digits of the figures wanted).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${AMBRIX_BUILD_DIR:-$ROOT/build}"
WIDTHS="${AMBRIX_WIDTHS:-win32 win64}"

bash "$ROOT/scripts/test.sh" -N >/dev/null
source "$ROOT/scripts/wine-session.sh"
trap wine_session_stop EXIT
wine_session_start "$BUILD" own-display win32
for width in win32 win64; do
  case " $WIDTHS " in *" $width "*) ;; *) continue ;; esac
  [ "$width" = win64 ] && wine_session_switch "$BUILD" win64
  wine_hold_start "$BUILD/$width/tests/harness/winehold.exe"
  wine "$BUILD/$width/bench/dispatch_bench.exe" "$@"
  echo
done
