# shellcheck shell=bash
# Sourced by the end-to-end runs: the checks their scenarios are made of.

expect() {  # expect WHAT COMMAND...: prints WHAT when COMMAND fails
  local what="$1"
  shift
  "$@" && return 0
  echo "expected: $what"
  return 1
}

equals() { [ "$1" = "$2" ] || { echo "  got \"$1\", want \"$2\""; return 1; }; }

# The Start menu folder Ambrix of every user (or FOLDER), as both installers
# make it: Ambrix Settings opens the installed settings window, Ambrix
# activity log the log folder (read by tests/e2e/link_target.cpp, built
# beside SETUP; tests/harness/installed.sh lists them).
start_menu_made() {  # start_menu_made INSTALL_DIR [FOLDER]
  expect "the Start menu entries, leading to the settings window and the log folder" \
    equals "$(ambrix_start_menu "$(dirname "$(dirname "$SETUP")")/tests/e2e/ambrix_link_target.exe" "${2:-}")" \
    "$(printf 'Ambrix Settings.lnk\t%s\\AmbrixSettings.exe\t\t%s\nAmbrix activity log.lnk\t%s\t\t%s' \
      "$1" "$1" 'C:\ProgramData\Ambrix\Logs' "$1")"
}

start_menu_removed() {  # start_menu_removed [FOLDER]
  expect "no Start menu folder left" test ! -e "$(win_to_unix "${1:-$AMBRIX_START_MENU}")" || return 1
}

# The source of the events (eventlog) that both installers register: its
# message table is in DLL, the interceptor of the machine's width.
AMBRIX_EVENT_SOURCE='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Ambrix'
event_source_registered() {  # event_source_registered DLL
  expect "the event source, with the message table in $1" \
    equals "$(reg_value "$AMBRIX_EVENT_SOURCE" EventMessageFile) $(reg_value "$AMBRIX_EVENT_SOURCE" TypesSupported)" \
    "$1 0x7"
}
event_source_removed() {
  expect "no event source left" eval '! wine reg query "$AMBRIX_EVENT_SOURCE" >/dev/null 2>&1'
}

# The settings file FILE as the installers write the settings given into it:
# for each KEY=VALUE the value of the key's last line replaced (a line
# "KEY=..." as the shipped files spell it), or "KEY=VALUE" with CR LF added at
# the end when no line sets the key. Printed; FILE is left as it is.
ini_with() {  # ini_with FILE KEY=VALUE...
  local text kv
  text=$(cat "$1"; echo x)
  shift
  for kv in "$@"; do
    text=$(K=${kv%%=*} V=${kv#*=} awk 'BEGIN { RS = "\n"; ORS = "\n"; k = ENVIRON["K"]; v = ENVIRON["V"] }
      { line[NR] = $0; if (index(tolower($0), k "=") == 1) last = NR }
      END {
        for (i = 1; i < NR; i++) print (i == last ? k "=" v "\r" : line[i])
        if (!last) print k "=" v "\r"
        printf "%s", line[NR]
      }' <<<"$text")
  done
  printf '%s' "${text%x}"
}
