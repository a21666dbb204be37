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
