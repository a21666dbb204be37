#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds the Windows
# components in both widths and the native text core, starts its own Xvfb and
# a private Wine prefix for each width (build/wine, 32-bit; build/wine64,
# WoW64), and runs every test through ctest: first the 32-bit tree (with the
# native tests, the fuzzers and the end-to-end run), then the 64-bit one.
# AMBRIX_WIDTHS="win32" (or "win64") runs one width's tests only (the 32-bit
# tree's installer carries the 64-bit DLLs, so the 64-bit tree is built for it
# all the same); further arguments go to both ctest runs.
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

prefix() { [ "$1" = win64 ] && echo "$BUILD/wine64" || echo "$BUILD/wine"; }

# The suite builds, installs and tests signed files, as a release ships them
# (CONTRIBUTING.md, "Signing a release"), signed with a throwaway self-signed
# code-signing certificate made here once, never with a release's: both trees
# get it, the 64-bit one's DLLs go into the 32-bit one's installer.
signing="$BUILD/signing"
if [ ! -f "$signing/throwaway.p12" ]; then
  rm -rf "$signing"
  mkdir -p "$signing"
  (umask 077
   openssl rand -hex 16 >"$signing/password.txt"
   openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Ambrix throwaway test signer" \
     -addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning \
     -keyout "$signing/key.pem" -out "$signing/certificate.pem" 2>/dev/null
   openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/certificate.pem" \
     -passout "file:$signing/password.txt" -out "$signing/throwaway.p12.new"
   rm -f "$signing/key.pem"
   mv "$signing/throwaway.p12.new" "$signing/throwaway.p12")
fi
# No timestamp server is asked (none may be reachable), whatever the
# environment names.
unset AMBRIX_SIGN_TIMESTAMP_URL
sign=(-DAMBRIX_SIGN_PKCS12="$signing/throwaway.p12" -DAMBRIX_SIGN_PASSWORD_FILE="$signing/password.txt"
  -DAMBRIX_SIGN_TIMESTAMP_URL=)

# The 64-bit tree first, so that the 32-bit one can take its DLLs into the
# installer. Each width's build-time tools run in the prefix of that width.
# The installer carries both, so the 32-bit tree always needs the 64-bit one.
# Each tree is configured from its preset (CMakePresets.json: the toolchain
# file and the build type); what depends on the run is given here.
for width in win64 win32; do
  case " $WIDTHS " in *" $width "* | *" win32 "*) ;; *) continue ;; esac
  [ "$width" = win64 ] && (wine_env "$BUILD" win64 && prepare_prefix)
  extra=()
  [ "$width" = win32 ] && extra=(-DAMBRIX_X64_TREE="$BUILD/win64")
  [ "$width" = win64 ] && extra=(-DAMBRIX_X86_TREE="$BUILD/win32")
  cmake --preset "$width" -S "$ROOT" -B "$BUILD/$width" \
    -DAMBRIX_WINEPREFIX="$(prefix $width)" "${sign[@]}" "${extra[@]}" >/dev/null
  cmake --build "$BUILD/$width" -j "$JOBS"
done

# What the source tree holds besides the build trees before the tests run:
# a test that writes elsewhere than under the build tree fails the run.
# A build tree inside the source tree that .gitignore does not name is no part of it.
untracked() {
  { git -C "$ROOT" ls-files --others --exclude-standard 2>/dev/null || true; } |
    awk -v build="${BUILD#"$ROOT"/}/" 'index($0, build) != 1' | LC_ALL=C sort
}
before="$(untracked)"

status=0
for width in win32 win64; do
  case " $WIDTHS " in *" $width "*) ;; *) continue ;; esac
  echo "== $width tests (prefix $(prefix $width))"
  [ "$width" = win64 ] && wine_session_switch "$BUILD" win64
  wine_hold_start "$BUILD/$width/tests/harness/winehold.exe"
  (cd "$BUILD/$width" && ctest --output-on-failure -j "$JOBS" "$@") || status=1
done
written="$(LC_ALL=C comm -13 <(echo "$before") <(untracked))"
if [ -n "$written" ]; then
  echo "test.sh: the tests wrote into the source tree (outputs belong under the build tree):" >&2
  echo "$written" >&2
  status=1
fi
exit $status
