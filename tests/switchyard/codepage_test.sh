#!/usr/bin/env bash
# Runs a test program under a Japanese locale, in which Wine gives the process
# the ANSI code page 932: codepage_test.sh PROGRAM LOCALE_DIR [ARGS...].
# When the system has no ja_JP.UTF-8, it is made into LOCALE_DIR (under the
# build tree) with localedef from Debian's locales package. A Wine process
# writes its locale's settings into HKCU\Control Panel\International of the
# prefix when it starts, where the other programs of the run would read them:
# ctest runs this test alone, and the next process of the usual locale writes
# its own back.
set -euo pipefail
program="$1"
localedir="$2"
shift 2
fail() { echo "codepage_test: $*" >&2; exit 1; }

locale=ja_JP.UTF-8
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  if [ ! -f "$localedir/$locale/LC_CTYPE" ]; then
    command -v localedef >/dev/null || fail "no localedef: install Debian's locales package (scripts/setup.sh)"
    [ -f /usr/share/i18n/locales/ja_JP ] || fail "no locale source ja_JP: install Debian's locales package"
    mkdir -p "$localedir"
    localedef -i ja_JP -f UTF-8 "$localedir/$locale" || fail "localedef could not make $locale"
  fi
  export LOCPATH="$localedir"
fi
[ "$(LC_ALL=$locale locale charmap 2>/dev/null)" = UTF-8 ] || fail "the locale $locale cannot be used"

LC_ALL=$locale exec wine "$program" "$@"
