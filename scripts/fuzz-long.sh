#!/usr/bin/env bash
# Long fuzzing runs, outside the test suite: builds the native text core and
# its fuzzers with clang (ASan/UBSan) into build/native-long, then runs every
# fuzz target for a fixed number of executions (10 million unless RUNS says
# otherwise), in at most CORES fuzzer processes at a time (6 unless told).
# WORKERS processes (1 unless told) share each target's executions and its
# corpus, build/fuzz-long/<target>/corpus, so that a slow target can have
# several cores; a later run goes on from that corpus. The shipped settings,
# language and registrar files seed it. Prints executions, time and findings
# per target; exits non-zero when any target found something (its inputs are
# kept next to its corpus).
#   [RUNS=n] [CORES=n] [WORKERS=n] scripts/fuzz-long.sh [target...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${AMBRIX_BUILD_DIR:-$ROOT/build}"
RUNS="${RUNS:-10000000}"
CORES="${CORES:-6}"
WORKERS="${WORKERS:-1}"
NATIVE="$BUILD/native-long"
OUT="$BUILD/fuzz-long"
ALL=(fuzz_settings fuzz_pattern fuzz_config_reader fuzz_number fuzz_settings_edit fuzz_protected_folders fuzz_registrar_script)
TARGETS=("${@:-${ALL[@]}}")

cmake -S "$ROOT/tests/native" -B "$NATIVE" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMBRIX_SOURCE_DIR="$ROOT" \
  -DAMBRIX_GTEST_SOURCE_DIR="${AMBRIX_GTEST_SOURCE_DIR:-/usr/src/googletest}" \
  -DAMBRIX_SWITCHYARD_RGS="$BUILD/win32/switchyard/switchyard.rgs" >/dev/null
cmake --build "$NATIVE" -j "$CORES" --target "${TARGETS[@]}" >/dev/null

seeds() {
  case "$1" in
    fuzz_settings | fuzz_config_reader | fuzz_settings_edit) echo "$ROOT/ambrix/ambrix.ini" "$ROOT"/translations/*.txt ;;
    fuzz_registrar_script) echo "$ROOT"/ambrix/*.rgs.in "$ROOT"/switchyard/*.rgs.in ;;
  esac
}

# One process of a target: the same options as the suite's short runs, a
# count instead of a time.
run() {
  local t="$1" w="$2" dir="$OUT/$1"
  local start=$SECONDS rc=0
  "$NATIVE/$t" -runs=$(((RUNS + WORKERS - 1) / WORKERS)) -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$dir/seeds" >"$dir/log.$w" 2>&1 || rc=$?
  echo "$rc $((SECONDS - start))" >"$dir/result.$w"
}

for t in "${TARGETS[@]}"; do
  [ -x "$NATIVE/$t" ] || { echo "no fuzz target $t" >&2; exit 2; }
  dir="$OUT/$t"
  mkdir -p "$dir/corpus" "$dir/seeds"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/log* "$dir"/result*
  for s in $(seeds "$t"); do cp "$s" "$dir/seeds/"; done
done
echo "fuzzing ${TARGETS[*]}: $RUNS executions each in $WORKERS process(es), $CORES at a time;" \
     "logs in $OUT/<target>/log.<n>"
for t in "${TARGETS[@]}"; do
  for w in $(seq 1 "$WORKERS"); do
    while [ "$(jobs -rp | wc -l)" -ge "$CORES" ]; do wait -n || true; done
    run "$t" "$w" &
  done
done
wait

status=0
printf '%-24s %12s %9s  %s\n' target executions seconds findings
for t in "${TARGETS[@]}"; do
  dir="$OUT/$t"
  execs=0 secs=0 rc=0
  for w in $(seq 1 "$WORKERS"); do
    read -r r sec <"$dir/result.$w"
    [ "$r" -ne 0 ] && rc=$r
    [ "$sec" -gt "$secs" ] && secs=$sec
    n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log.$w" | grep -o '[0-9]*$' || echo 0)
    execs=$((execs + n))
  done
  found=$(ls "$dir" | grep -cE '^(crash|leak|timeout|oom)-' || true)
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    note="$found input(s), exit $rc: see $dir/log.*"
  else
    note=none
  fi
  printf '%-24s %12s %9s  %s\n' "$t" "$execs" "$secs" "$note"
done
exit $status
