#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds the Windows
# components and the native text core, starts a private Wine session with its
# own Xvfb, and runs every test through ctest.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${AMBRIX_BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-$(nproc)}"

bash "$ROOT/scripts/setup.sh"
source "$ROOT/scripts/wine-session.sh"
mkdir -p "$BUILD"
trap wine_session_stop EXIT
wine_session_start "$BUILD" own-display

cmake -S "$ROOT" -B "$BUILD/win32" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DAMBRIX_WINEPREFIX="$WINEPREFIX" >/dev/null
cmake --build "$BUILD/win32" -j "$JOBS"

wine_hold_start "$BUILD/win32/tools/winehold.exe"
cd "$BUILD/win32"
ctest --output-on-failure -j "$JOBS" "$@"
