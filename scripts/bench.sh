#!/usr/bin/env bash
# Builds both widths as scripts/test.sh does and runs the dispatcher bench in
# each width's own prefix (build/wine, build/wine64) on a display of its own;
# prints one table per width. The bench registers its classes in the prefix
# for the run and puts back what was there.
# AMBRIX_WIDTHS="win32" (or "win64") runs one width; further arguments go to
# dispatch_bench.exe (the number of rounds).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${AMBRIX_BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-$(nproc)}"
WIDTHS="${AMBRIX_WIDTHS:-win32 win64}"

bash "$ROOT/scripts/setup.sh"
source "$ROOT/scripts/wine-session.sh"
mkdir -p "$BUILD"
trap wine_session_stop EXIT
wine_session_start "$BUILD" own-display win32

toolchain() { [ "$1" = win64 ] && echo mingw-x86_64.cmake || echo mingw-i686.cmake; }
prefix() { [ "$1" = win64 ] && echo "$BUILD/wine64" || echo "$BUILD/wine"; }

for width in win64 win32; do
  case " $WIDTHS " in *" $width "*) ;; *) continue ;; esac
  [ "$width" = win64 ] && (wine_env "$BUILD" win64 && prepare_prefix)
  [ -f "$BUILD/$width/CMakeCache.txt" ] ||
    cmake -S "$ROOT" -B "$BUILD/$width" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/$(toolchain $width)" \
      -DCMAKE_BUILD_TYPE=Release -DAMBRIX_WINEPREFIX="$(prefix $width)" >/dev/null
  cmake --build "$BUILD/$width" -j "$JOBS" --target dispatch_bench >/dev/null
done

for width in win32 win64; do
  case " $WIDTHS " in *" $width "*) ;; *) continue ;; esac
  [ "$width" = win64 ] && wine_session_switch "$BUILD" win64
  wine_hold_start "$BUILD/$width/tools/winehold.exe"
  wine "$BUILD/$width/bench/dispatch_bench.exe" "$@"
  echo
done
