#!/usr/bin/env bash
# Start-up of the program against a minimal Qt main window of the same size: each is started,
# shows its window and leaves at once (the program through QXMS_QUIT_AFTER_SHOWN), taking
# turns (each side first in every other run) under one Xvfb, inside a fresh network namespace.
# Prints ours/reference for time (above 1 = we start faster) and for peak memory (above 1 = we
# use less), min/median/max.
# Usage: bench/startup.sh [build dir with the benches, default build: QXMS_BENCH=1 scripts/release_build.sh] [runs, default 9]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-9}
[ "$runs" -ge 5 ] || runs=5
for bin in "$build/qxms" "$build/bench/minimal_window"; do
  [ -x "$bin" ] || { echo "build $bin first (cmake -DQXMS_BENCH=ON -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# One line per run: "ours_s ours_kb ref_s ref_kb".
measure='
  one() { /usr/bin/time -f "%e %M" -o "$QXMS_HOME/t" "$@" >/dev/null 2>&1; cat "$QXMS_HOME/t"; }
  "$BUILD/qxms" >/dev/null 2>&1; "$BUILD/bench/minimal_window" >/dev/null 2>&1  # warm the caches
  for i in $(seq "$RUNS"); do
    if [ $((i % 2)) -eq 1 ]; then o=$(one "$BUILD/qxms"); r=$(one "$BUILD/bench/minimal_window")
    else r=$(one "$BUILD/bench/minimal_window"); o=$(one "$BUILD/qxms"); fi
    echo "$o $r"
  done'
lines=$(QXMS_HOME="$home" QXMS_QUIT_AFTER_SHOWN=1 BUILD="$build" RUNS="$runs" unshare -n sh -c '
  ip link set lo up
  xvfb-run -a -s "-screen 0 1600x1000x24" sh -c "$0"' "$measure")

echo "$lines" | awk -v runs="$runs" '
  function summary(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return sprintf("%8.2f %8.2f %8.2f", a[1], a[int((n + 1) / 2)], a[n])
  }
  { n++; time[n] = $3 / $1; mem[n] = $4 / $2; ot += $1; rt += $3; om += $2; rm += $4 }
  END {
    printf "start-up to shown window, %d alternating runs; ratio = ours/minimal Qt window\n", n
    printf "%-22s %8s %8s %8s   %s\n", "", "min", "median", "max", "mean ours / reference"
    printf "%-22s %s   %.3f s / %.3f s\n", "speed (time ref/ours)", summary(time, n), ot / n, rt / n
    printf "%-22s %s   %.1f MB / %.1f MB\n", "memory (ref/ours)", summary(mem, n), om / n / 1024, rm / n / 1024
  }'
