#!/usr/bin/env bash
# Measures what CI pays for the test command: a fresh clone of this checkout built and tested
# on two cores, first cold (no compiler cache), then warm (the cache filled by a build of the
# same commit in another folder, as a session fills it for CI). Prints build and test times.
#   scripts/ci_budget.sh [cores, default 0,1]     logs stay in the folder it prints
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cores=${1:-0,1}
work=$(mktemp -d /tmp/qxms-budget.XXXXXX)
echo "logs: $work"

clone() { rm -rf "$work/$1"; git clone -q "$src" "$work/$1"; }
measure() {  # label clone-folder [VAR=value ...]
  local label=$1 dir=$2; shift 2
  local t0 t1 t2 result=passed
  t0=$(date +%s)
  env "$@" QXMS_TEST_BUILD_ONLY=1 taskset -c "$cores" bash "$work/$dir/scripts/test.sh" >"$work/$label-build.log" 2>&1
  t1=$(date +%s)
  env "$@" taskset -c "$cores" bash "$work/$dir/scripts/test.sh" >"$work/$label-test.log" 2>&1 || result=FAILED
  t2=$(date +%s)
  printf '%s (cores %s): build %d min %d s, tests %d min %d s (%s), together %d min\n' "$label" "$cores" \
    $(((t1 - t0) / 60)) $(((t1 - t0) % 60)) $(((t2 - t1) / 60)) $(((t2 - t1) % 60)) "$result" $(((t2 - t0) / 60))
}

clone cold
measure cold cold CCACHE_DISABLE=1
clone fill
QXMS_TEST_BUILD_ONLY=1 bash "$work/fill/scripts/test.sh" >"$work/fill-build.log" 2>&1
clone warm
measure warm warm
