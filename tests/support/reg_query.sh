# Sourced by the regsvr32 tests: the registry of the test prefix as
# `wine reg query` shows it.

# AMBRIX_PLATFORM (win32 or win64) is the width of the DLL under test: `wine
# reg` is the 32-bit reg.exe even in a WoW64 prefix, and /reg:64 makes it use
# the 64-bit view. Type libraries are registered under that platform's subkey.
platform="${AMBRIX_PLATFORM:-win32}"
view=()
[ "$platform" = win64 ] && view=(/reg:64)
reg() { wine reg "$@" "${view[@]}"; }

# reg query without blank lines and carriage returns; empty when the key is missing.
q() { reg query "$@" 2>/dev/null | tr -d '\r' | sed '/^[[:space:]]*$/d' || true; }
exists() { reg query "$1" >/dev/null 2>&1; }
fail() { echo "FAIL: $*"; exit 1; }
# expect KEY TEXT: reg query KEY /s shows exactly TEXT (values with their texts, then subkeys).
expect() {
  local got
  got=$(q "$1" /s | sed 's/[[:space:]]*$//')
  [ "$got" = "$2" ] || { printf 'FAIL: %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$got"; exit 1; }
}
