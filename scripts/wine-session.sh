# Sourced by the test and demo commands: a private Wine prefix under the build
# folder, an X display, and the settings that keep Wine runs fast and hang-free.
# Never touches the user's ~/.wine.

# wine_env BUILD_DIR [win32|win64]: the 32-bit prefix build/wine, or the
# WoW64 prefix build/wine64 of the 64-bit build.
wine_env() {
  export WINEARCH="${2:-win32}"
  if [ "$WINEARCH" = win64 ]; then export WINEPREFIX="$1/wine64"; else export WINEPREFIX="$1/wine"; fi
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Starts our own Xvfb on a free display number and exports DISPLAY. The
# server picks the number itself (-displayfd) and takes it under its lock, so
# that suites started side by side never share a display: a display found free
# by looking first could be taken by another suite's server in the meantime,
# whose windows would then take the focus from this suite's.
start_xvfb() {
  local told
  told=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$told" >/dev/null 2>&1 &
  XVFB_PID=$!
  local i n
  for i in $(seq 1 100); do
    # The number is written with a newline once the server takes connections.
    if [ "$(wc -l <"$told")" -ge 1 ]; then
      n=$(head -n 1 "$told")
      rm -f "$told"
      export DISPLAY=":$n"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$told"
  echo "wine-session: could not start Xvfb" >&2
  return 1
}

wine_reg() { wine reg "$@" >/dev/null 2>&1; }

prepare_prefix() {
  if [ -f "$WINEPREFIX/system.reg" ] && ! grep -q "#arch=$WINEARCH" "$WINEPREFIX/system.reg"; then
    echo "wine-session: $WINEPREFIX is not a $WINEARCH prefix, recreating it"
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/.ambrix-ready" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    # Without a window manager each window destruction waits ~2 s when managed.
    wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
    # A crash must fail the test at once, not open a dialog and hang.
    wine_reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    # A fresh prefix has no Arial, Courier New or MS Sans Serif: Wine's own
    # fonts give MS Sans Serif and Tahoma; Liberation fonts are metric twins.
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    local f
    for f in /usr/share/fonts/truetype/liberation2/*.ttf /usr/share/fonts/truetype/liberation/*.ttf; do
      [ -f "$f" ] && cp -n "$f" "$WINEPREFIX/drive_c/windows/Fonts/"
    done
    wine_reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f
    wine_reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /t REG_SZ /d 'Liberation Mono' /f
    wine_reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /t REG_SZ /d 'Liberation Serif' /f
    wineserver -w
    touch "$WINEPREFIX/.ambrix-ready"
  fi
}

# wine_session_start BUILD_DIR [own-display] [win32|win64]
wine_session_start() {
  wine_env "$1" "${3:-win32}"
  XVFB_PID=""
  HOLD_PID=""
  if [ "${2:-}" = own-display ] || [ -z "${DISPLAY:-}" ]; then
    start_xvfb
  fi
  prepare_prefix
  wineserver -p 2>/dev/null || true  # already running for this prefix: keep it
  wine wineboot >/dev/null 2>&1 || true
}

# A small Wine process with a hidden window, alive for the whole run: otherwise
# services.exe / explorer.exe started by the first test keep the test runner's
# output pipe open, or get restarted for every test.
wine_hold_start() {  # wine_hold_start PATH_TO_winehold.exe
  wine "$1" </dev/null >/dev/null 2>&1 &
  HOLD_PID=$!
  sleep 0.5
}

# For a test in a prefix that is not the one the test run holds: a server
# that a build step left there has no display, and the Wine processes started
# from the test must not keep ctest's output open. A holder of its own,
# started first, owns them; it and the server end with the calling script.
wine_hold_own() {  # wine_hold_own PATH_TO_winehold.exe
  wineserver -k 2>/dev/null
  wine "$1" </dev/null >/dev/null 2>&1 &
  HOLD_PID=$!
  trap 'kill "$HOLD_PID" 2>/dev/null; wineserver -k 2>/dev/null' EXIT
  sleep 0.5
}

# Goes over to the other width's prefix, keeping the display.
wine_session_switch() {  # wine_session_switch BUILD_DIR win32|win64
  [ -n "${HOLD_PID:-}" ] && kill "$HOLD_PID" 2>/dev/null
  HOLD_PID=""
  wineserver -k 2>/dev/null || true
  wine_env "$1" "$2"
  # A server that a build step started in that prefix has other settings
  # (no display): the tests get a fresh one.
  wineserver -k 2>/dev/null || true
  prepare_prefix
  wine wineboot >/dev/null 2>&1 || true
}

wine_session_stop() {
  [ -n "${HOLD_PID:-}" ] && kill "$HOLD_PID" 2>/dev/null
  wineserver -k 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  HOLD_PID=""; XVFB_PID=""
  return 0
}
