#!/usr/bin/env bash
# The stand-in of the shell from the command line: the three forms of help,
# options after the operation (and "--" before a path that looks like one),
# the exit code of a registered copy hook that cannot be created, and the
# version resource. The hook is an entry of the test prefix's registry that
# names a class nobody registered; it is removed again at the end.
#
#   shellop_cli_test.sh SHELLOP_EXE PRODUCT_VERSION
#
# AMBRIX_PLATFORM (win32 or win64) is the width of the stand-in, whose registry
# view is used.
set -uo pipefail
shellop="$1"
product_version="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/reg_query.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/pe_version.sh"

hooks='HKCR\Directory\shellex\CopyHookHandlers'
entry="$hooks\\AmbrixShellopCliTest"
work=$(mktemp -d)
reg delete "$entry" /f >/dev/null 2>&1
# The keys above the entry that the entry brings into being go with it.
made=()
for k in 'HKCR\Directory' 'HKCR\Directory\shellex' "$hooks"; do exists "$k" || made=("$k" "${made[@]}"); done
restore() {
  reg delete "$entry" /f >/dev/null 2>&1
  local k
  for k in "${made[@]}"; do reg delete "$k" /f >/dev/null 2>&1; done
  rm -rf "$work"
}
trap restore EXIT
# The hook below must be the only one: a real one would be asked as well.
others=
exists "$hooks" && others=$(q "$hooks" | grep -v "^HKEY_CLASSES_ROOT\\\\Directory\\\\shellex\\\\CopyHookHandlers$")
[ -z "$others" ] || fail "copy hooks are registered in the test prefix already: $others"
reg add "$entry" /ve /d '{0BAD0BAD-5EED-4C0D-9E55-0000DEADBEEF}' /f >/dev/null || fail "reg add failed"

mkdir -p "$work/Projects" "$work/Archive" "$work/--keep"
win() { echo "Z:$1" | sed 's#/#\\#g'; }
src=$(win "$work/Projects")
dst=$(win "$work/Archive")

failed=0
# check EXIT_CODE TEXT ARGS...: shellop ARGS... exits with EXIT_CODE and its
# output (both streams) holds TEXT.
check() {
  local want="$1" text="$2" got=0
  shift 2
  (cd "$work" && wine "$shellop" "$@") >"$work/out" 2>&1 || got=$?
  if [ "$got" != "$want" ] || ! tr -d '\r' <"$work/out" | grep -qF -- "$text"; then
    echo "FAIL: shellop $* exited $got (want $want), output (want \"$text\"):"
    sed 's/^/    /' "$work/out"
    failed=$((failed + 1))
  else
    echo "ok: shellop $* -> $got"
  fi
}

check 0 'usage: shellop' -h
check 0 'usage: shellop' '/?'
check 0 'usage: shellop' --help
check 0 'usage: shellop' move "$src" "$dst" --help
# The hook cannot be created: skipped as the shell skips it, and said so.
check 7 'cannot be created' move "$src" "$dst" --ask-only
check 7 'allowed (not performed)' --ask-only move "$src" "$dst"
check 7 'delete "' --ask-only delete -- --keep
check 4 'unknown option --bogus' move "$src" "$dst" --bogus
check 4 '--flags needs a number' move "$src" "$dst" --flags
check 0 '7 a registered handler could not be created' --help
[ -d "$work/Projects" ] && [ -d "$work/--keep" ] || { echo "FAIL: an ask-only run moved or deleted a folder"; failed=$((failed + 1)); }

# The version resource: the product's version (a.b.c), as text and as the
# fixed file version a.b.c.0 (VS_FIXEDFILEINFO, after its signature
# 0xFEEF04BD: structure version, then the file version's high and low words).
strings -el "$shellop" >"$work/strings"
for text in 'Ambrix shell operation tester' "$product_version"; do
  grep -qxF "$text" "$work/strings" || { echo "FAIL: no \"$text\" in the version resource"; failed=$((failed + 1)); }
done

fixed=$(pe_file_version "$shellop")
[ "$fixed" = "$product_version.0" ] ||
  { echo "FAIL: the fixed file version is $fixed, not $product_version.0"; failed=$((failed + 1)); }

[ "$failed" -eq 0 ] || { echo "$failed checks failed"; exit 1; }
echo "all passed"
