# Sourced by the regsvr32 tests: the registry of the test prefix as
# `wine reg query` shows it.

# reg query without blank lines and carriage returns; empty when the key is missing.
q() { wine reg query "$@" 2>/dev/null | tr -d '\r' | sed '/^[[:space:]]*$/d' || true; }
exists() { wine reg query "$1" >/dev/null 2>&1; }
fail() { echo "FAIL: $*"; exit 1; }
# expect KEY TEXT: reg query KEY /s shows exactly TEXT (values with their texts, then subkeys).
expect() {
  local got
  got=$(q "$1" /s | sed 's/[[:space:]]*$//')
  [ "$got" = "$2" ] || { printf 'FAIL: %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$got"; exit 1; }
}
