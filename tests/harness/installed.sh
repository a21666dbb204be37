# Sourced by the demo and the end-to-end tests: drives Ambrix as a user has it
# in a Wine prefix, through its installer, its settings file, its activity log
# and its dialog on an X display. Needs WINEPREFIX (and DISPLAY for the
# dialog) set, as scripts/wine-session.sh leaves them.

AMBRIX_UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ambrix'

# The value of one registry entry ("" for the default value), or nothing. In
# a WoW64 prefix "wine reg" shows the 32-bit view; AMBRIX_REG_VIEW=/reg:64
# asks the 64-bit one.
reg_value() {  # reg_value KEY NAME
  local args=(/v "$2")
  [ -z "$2" ] && args=(/ve)
  # shellcheck disable=SC2086
  wine reg query "$1" "${args[@]}" ${AMBRIX_REG_VIEW:-} 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *[^ ].*  *REG_[A-Z_]*  *//p' | head -n 1
}

win_to_unix() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }

# Silent install; an existing installation is upgraded in place. Further
# arguments go to Setup after /S (/D=<folder> last).
ambrix_install() {  # ambrix_install SETUP_EXE [ARG...]
  wine "$1" /S "${@:2}" || { echo "installed.sh: $1 /S failed ($?)" >&2; return 1; }
  AMBRIX_DIR=$(win_to_unix "$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)")
  [ -f "$AMBRIX_DIR/Ambrix.dll" ] || { echo "installed.sh: no Ambrix.dll after installing" >&2; return 1; }
}

ambrix_installed() { [ -n "$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)" ]; }

# Silent uninstall, by the entry's QuietUninstallString, which returns when
# the removal is done: everything of ours must be gone when it returns.
ambrix_uninstall() {
  local dir quiet
  dir=$(reg_value "$AMBRIX_UNINSTALL_KEY" InstallLocation)
  [ -n "$dir" ] || return 0
  quiet=$(reg_value "$AMBRIX_UNINSTALL_KEY" QuietUninstallString)
  [ -n "$quiet" ] || { echo "installed.sh: no QuietUninstallString" >&2; return 1; }
  # The command line exactly as written, as a management tool runs it: from a
  # batch file, since wine would quote the unquoted _?= folder.
  printf '@%s\r\n' "$quiet" >"$WINEPREFIX/drive_c/windows/temp/ambrix-uninstall.cmd"
  wine cmd /c 'C:\windows\temp\ambrix-uninstall.cmd' ||
    { echo "installed.sh: the uninstaller failed ($?)" >&2; return 1; }
  ! ambrix_installed || { echo "installed.sh: still listed among the installed programs" >&2; return 1; }
  [ ! -e "$(win_to_unix "$dir")" ] || { echo "installed.sh: $dir is still there" >&2; return 1; }
}

# The Start menu folder that the installers make, in every user's Start menu.
AMBRIX_START_MENU='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Ambrix'

# The entries of that folder (or FOLDER), sorted, one line each: the file's
# name, a tab, and what LINK_TOOL (tests/e2e/link_target.cpp) reads from it:
# the target, a tab, the arguments, a tab, the working folder, each without
# a closing backslash (Windows Installer writes folders with one).
ambrix_start_menu() {  # ambrix_start_menu LINK_TOOL [FOLDER]
  local windows="${2:-$AMBRIX_START_MENU}" folder entry name
  folder=$(win_to_unix "$windows")
  [ -d "$folder" ] || return 0
  for entry in "$folder"/*; do
    [ -e "$entry" ] || continue
    name=$(basename "$entry")
    printf '%s\t%s\n' "$name" "$(wine "$1" "$windows\\$name" 2>&1 | tr -d '\r')"
  done | sed 's/\\\(\t\|$\)/\1/g' | LC_ALL=C sort
}

# Sets one key of the installed ambrix.ini (ANSI, CR LF), keeping the rest.
ambrix_set() {  # ambrix_set KEY VALUE
  local ini="$AMBRIX_DIR/ambrix.ini"
  if grep -qi "^$1=" "$ini"; then
    sed -i "s|^$1=.*|$1=$2\r|I" "$ini"
  else
    printf '%s=%s\r\n' "$1" "$2" >>"$ini"
  fi
}

# The installed ambrix.ini, as shipped or as a test wants it.
ambrix_settings() {  # ambrix_settings KEY=VALUE...
  local kv
  for kv in "$@"; do ambrix_set "${kv%%=*}" "${kv#*=}"; done
}

# The value of one key of the installed ambrix.ini (the last line wins).
ambrix_setting() {  # ambrix_setting KEY
  tr -d '\r' <"$AMBRIX_DIR/ambrix.ini" | sed -n "s/^$1=//Ip" | tail -n 1
}

# The activity log that the installed settings name (logfile + ".txt").
ambrix_log() {
  local value
  value=$(ambrix_setting logfile)
  [ -n "$value" ] || return 1
  echo "$(win_to_unix "$value").txt"
}

ambrix_log_lines() {  # number of lines in the log so far
  local log
  log=$(ambrix_log) || { echo 0; return; }
  if [ -f "$log" ]; then wc -l <"$log"; else echo 0; fi
}

# The dialog's window text: tr-title of the English language file.
ambrix_dialog_title() {
  tr -d '\r' <"$AMBRIX_DIR/Translations/English.txt" | sed -n 's/^tr-title=//p' | sed 's/&&/\&/g' | tail -n 1
}

regex_quote() { printf '%s' "$1" | sed 's/[][\\.*^$()+?{}|]/\\&/g'; }

# Waits until the dialog shows; prints its X window id. Fails when the asking
# process PID has ended first or after TIMEOUT seconds.
ambrix_wait_dialog() {  # ambrix_wait_dialog PID [TIMEOUT]
  local title deadline wid
  title=$(ambrix_dialog_title)
  deadline=$((SECONDS + ${2:-30}))
  while [ "$SECONDS" -lt "$deadline" ]; do
    wid=$(xdotool search --onlyvisible --name "^$(regex_quote "$title")\$" 2>/dev/null | head -n 1)
    if [ -n "$wid" ]; then
      echo "$wid"
      return 0
    fi
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# Position of a point of the dialog given in its 96-DPI layout figures.
dialog_point() {  # dialog_point WID X Y  -> "screenX screenY"
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  # The dialog is 440 pixels wide at 96 DPI; its figures scale with it.
  echo "$((X + $2 * WIDTH / 440)) $((Y + $3 * WIDTH / 440))"
}

# Whether the X server shows the window (it and its ancestors mapped).
ambrix_shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# A real mouse click on the middle of a button: cmdOk at 224,216 and
# cmdCancel at 312,216, each 81 x 21. The X server sends a click to the
# window it shows under the pointer: only a dialog still shown is clicked.
ambrix_click() {  # ambrix_click WID ok|cancel
  local x point
  case "$2" in
    ok) x=264 ;;
    cancel) x=352 ;;
    *) return 2 ;;
  esac
  ambrix_shown "$1" || { echo "installed.sh: the dialog is not shown, nothing to click" >&2; return 1; }
  point=$(dialog_point "$1" "$x" 226) || return 1
  # shellcheck disable=SC2086
  xdotool mousemove --sync $point click 1
}

# Waits until the window has gone (TIMEOUT seconds).
ambrix_wait_closed() {  # ambrix_wait_closed WID [TIMEOUT]
  local deadline=$((SECONDS + ${2:-10}))
  while [ "$SECONDS" -lt "$deadline" ]; do
    ambrix_shown "$1" || return 0
    sleep 0.1
  done
  return 1
}

# Cancel is not taken in about the first second after the interceptor
# started on the thread (a click that early only re-arms it); that start
# came before the dialog showed. So one click at least 1.6 seconds after the
# dialog was found is taken, however slow the machine. Clicking again after
# a click taken too early could hit the dialog of the next question, shown
# in the same place as soon as this one goes.
ambrix_cancel() {  # ambrix_cancel WID  (once the dialog has been found)
  sleep 1.6
  ambrix_click "$1" cancel || return 1
  ambrix_wait_closed "$1" 60
}

# A picture of the dialog alone, cut from the screen, once it is painted:
# the top left of its white title band is white (a window just mapped is
# still black there) and two pictures in a row are the same (the buttons
# paint after the window).
ambrix_screenshot() {  # ambrix_screenshot WID FILE
  local X Y WIDTH HEIGHT WINDOW SCREEN i previous="$2.previous.png"
  eval "$(xdotool getwindowgeometry --shell "$1")"
  # The pointer out of the way: a button under it shows its hover look.
  xdotool mousemove 0 0
  rm -f "$previous"
  for i in $(seq 1 50); do
    import -display "$DISPLAY" -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2" || return 1
    case "$(convert "$2" -format '%[pixel:p{3,3}]' info:)" in
      white | 'srgb(255,255,255)' | '#FFFFFF')
        if [ -f "$previous" ] && [ "$(compare -metric AE "$previous" "$2" null: 2>&1)" = 0 ]; then
          rm -f "$previous"
          return 0
        fi
        cp "$2" "$previous"
        ;;
    esac
    sleep 0.1
  done
  rm -f "$previous"
  echo "installed.sh: the dialog was not painted" >&2
  return 1
}
