# shellcheck shell=bash
# Sourced by the end-to-end runs: the rights the installers set. Wine keeps no
# rights on folders (a descriptor written on one reads back as Wine's
# default) and its icacls is a stub, so the rights cannot be read back here.
# Instead ambrix-rights.exe, which both installers run, appends each change
# it made to the file that AMBRIX_RIGHTS_RECORD names: "protected" or
# "inherited", the final path of the object the change went through (read
# from its handle), and the descriptor written (owner and DACL, SIDs and
# masks as numbers). The lines meant are built here from the rights by name
# (README, "Rights of the installation folder" and "Rights of the log folder").
# Whether Windows then grants and refuses exactly that has not been tried.

# File rights by name (icacls' abbreviations).
RD=0x1 WD=0x2 AD=0x4 REA=0x8 WEA=0x10 X=0x20 DC=0x40 RA=0x80 WA=0x100
DE=0x10000 RC=0x20000 WDAC=0x40000 WO=0x80000 S=0x100000 GA=0x10000000 GW=0x40000000
hex() { printf '0x%x' "$(($1))"; }
F=$(hex 0x1f01ff)
RX_=$(hex "RD|REA|X|RA|RC|S")
LOGS_USERS=$(hex "RD|X|WD|RA|REA|S|RC")   # on Logs itself: list, traverse, add a file
LOG_USERS=$(hex "RD|AD|DE|RA|REA|S|RC")   # on the logs: read, append, delete
SY=S-1-5-18 BA=S-1-5-32-544 BU=S-1-5-32-545 OW=S-1-3-4
# The installation folder and C:\ProgramData\Ambrix; what a file and a
# subfolder in them inherit.
SD_FOLDER="O:${BA}D:PAI(A;OICI;$F;;;$SY)(A;OICI;$F;;;$BA)(A;OICI;$RX_;;;$BU)"
SD_FILE="O:${BA}D:AI(A;ID;$F;;;$SY)(A;ID;$F;;;$BA)(A;ID;$RX_;;;$BU)"
SD_SUBFOLDER="O:${BA}D:AI(A;OICIID;$F;;;$SY)(A;OICIID;$F;;;$BA)(A;OICIID;$RX_;;;$BU)"
# Logs, and the logs in it.
SD_LOGS="O:${BA}D:PAI(A;OICI;$F;;;$SY)(A;OICI;$F;;;$BA)(A;;$LOGS_USERS;;;$BU)(A;OIIO;$LOG_USERS;;;$BU)(A;OIIO;$LOG_USERS;;;$OW)"
SD_LOG="O:${BA}D:AI(A;ID;$F;;;$SY)(A;ID;$F;;;$BA)(A;ID;$LOG_USERS;;;$BU)(A;ID;$LOG_USERS;;;$OW)"
DATA_WIN='C:\ProgramData\Ambrix'
LOGS_WIN='C:\ProgramData\Ambrix\Logs'

# The record file (RIGHTS_RECORD) and its name for Windows programs.
rights_record_start() {
  RIGHTS_RECORD="$WORK/rights.txt"
  rm -f "$RIGHTS_RECORD"
  export AMBRIX_RIGHTS_RECORD="Z:${RIGHTS_RECORD//\//\\}"
}
rights_record_stop() { unset AMBRIX_RIGHTS_RECORD; }
rights_recorded() { tr -d '\r' <"$RIGHTS_RECORD" 2>/dev/null | LC_ALL=C sort; }

# The lines meant for an installation folder (Windows path) as it now is:
# the folder protected before the copy and again after it, and every file
# and folder in it given what it inherits.
rights_meant_install() {  # rights_meant_install DIR_WIN
  local dir="$1" unix rel
  unix=$(win_to_unix "$dir")
  printf 'protected\t%s\t%s\n' "$dir" "$SD_FOLDER" "$dir" "$SD_FOLDER"
  (cd "$unix" && find . -mindepth 1 -printf '%y %P\n') | while read -r kind rel; do
    if [ "$kind" = d ]; then
      printf 'inherited\t%s\\%s\t%s\n' "$dir" "${rel//\//\\}" "$SD_SUBFOLDER"
    else
      printf 'inherited\t%s\\%s\t%s\n' "$dir" "${rel//\//\\}" "$SD_FILE"
    fi
  done
}

# The lines meant for the log folders as they now are: both folders
# protected, and each plain log (*.txt, one name) given what Logs passes on.
rights_meant_logs() {
  local logs f
  logs=$(win_to_unix "$LOGS_WIN")
  printf 'protected\t%s\t%s\n' "$DATA_WIN" "$SD_FOLDER" "$LOGS_WIN" "$SD_LOGS"
  for f in "$logs"/*.txt; do
    [ -f "$f" ] && [ ! -L "$f" ] && [ "$(stat -c %h "$f")" -eq 1 ] || continue
    printf 'inherited\t%s\\%s\t%s\n' "$LOGS_WIN" "${f##*/}" "$SD_LOG"
  done
}

# The record is the lines meant, in any order.
rights_as_meant() {  # rights_as_meant MEANT_LINES
  diff <(LC_ALL=C sort <<<"$1") <(rights_recorded)
}

# What users and a log's creator are given anywhere in the record: never the
# rights to change rights, take ownership, change attributes or delete
# children, nor generic write or all; on the installation folder nothing that
# writes; on the logs no overwriting; on the folders no subfolders and no
# deletion (only a log may be deleted, which is how the rotation replaces the
# old one).
rights_never_given() {
  local line path sd ace sid mask flags forbidden
  while IFS=$'\t' read -r _ path sd; do
    for ace in $(grep -oE "\(A;[A-Z]*;0x[0-9a-f]+;;;($BU|$OW)\)" <<<"$sd"); do
      IFS=';' read -r _ flags mask _ _ sid <<<"${ace:1:${#ace}-2}"
      forbidden=$((WDAC | WO | WA | WEA | DC | GA | GW))
      case "$path" in
        "$LOGS_WIN" | "$LOGS_WIN"\\*)
          if [[ $flags == *IO* || $path == "$LOGS_WIN"\\* ]]; then
            forbidden=$((forbidden | WD))
          else
            forbidden=$((forbidden | AD | DE))
          fi
          ;;
        *) forbidden=$((forbidden | WD | AD | DE)) ;;
      esac
      [ $((mask & forbidden)) -eq 0 ] || { echo "  $sid given $(hex "mask & forbidden") on $path"; return 1; }
    done
  done < <(rights_recorded)
}

# Runs an installation (the command given) with the log folder swapped for a
# link to an empty folder beforehand (Wine shows a Unix link to a folder as a
# reparse point): it must fail, set no rights but ProgramData\Ambrix's, and
# write nothing where the link led.
rights_refused_over_linked_logs() {  # rights_refused_over_linked_logs COMMAND...
  local logs elsewhere="$WORK/elsewhere-logs" rc
  logs=$(win_to_unix "$LOGS_WIN")
  mkdir -p "$elsewhere"
  mv "$logs" "$logs.real"
  ln -s "$elsewhere" "$logs"
  rights_record_start
  "$@" 2>/dev/null
  rc=$?
  rights_record_stop
  rm "$logs"
  mv "$logs.real" "$logs"
  expect "the installation failed over a linked log folder" test "$rc" -ne 0 || return 1
  expect "no rights set but ProgramData\\Ambrix's" \
    rights_as_meant "$(printf 'protected\t%s\t%s\n' "$DATA_WIN" "$SD_FOLDER")" || return 1
  expect "nothing written where the link led" test -z "$(ls -A "$elsewhere")"
}
