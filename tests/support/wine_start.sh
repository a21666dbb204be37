#!/usr/bin/env bash
# Runs one test program under Wine: wine_start.sh WINE PROGRAM [ARGUMENTS...]
# Now and then, on a loaded machine, Wine fails to start a program at all
# (its loader hands the file to start.exe, which answers "ShellExecuteEx
# failed"), before any code of the program ran. The test programs' main says
# that it was reached (AMBRIX_STARTED_MARKER); a run that ended before that
# is started again, at most twice, and says so. A run that started counts as
# it ended.
wine="$1"
shift
marker="$(mktemp -u "${TMPDIR:-/tmp}/ambrix-started.XXXXXX")"
trap 'rm -f "$marker"' EXIT
export AMBRIX_STARTED_MARKER="Z:${marker//\//\\}"
for attempt in 1 2 3; do
  "$wine" "$@"
  rc=$?
  [ "$rc" -eq 0 ] || [ -e "$marker" ] && exit "$rc"
  [ "$attempt" -lt 3 ] && echo "wine_start: Wine did not start $1 (exit code $rc); starting it again" >&2
done
exit "$rc"
