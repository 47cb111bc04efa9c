#!/usr/bin/env bash
# Start-up of the program against a minimal Qt main window of the same size: each is started,
# shows its window and leaves at once (the program through QXMS_QUIT_AFTER_SHOWN), taking
# turns (each side first in every other run) under one Xvfb, inside a fresh network namespace.
# Prints ours/reference for the time to the first paint on the screen (above 1 = we start faster;
# each program writes it at that paint, from the launcher's clock at its exec), for the whole run
# to the process's end (the leave's saves of the settings included), and for peak memory (above
# 1 = we use less), min/median/max.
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

# One line per run: "ours_s ours_kb ours_paint_ms ours_cpu_ms ref_s ref_kb ref_paint_ms ref_cpu_ms".
measure='
  one() {
    rm -f "$QXMS_HOME/p"
    QXMS_BENCH_PAINT_FILE="$QXMS_HOME/p" QXMS_BENCH_START_NS=$(date +%s%N) \
      /usr/bin/time -f "%e %M" -o "$QXMS_HOME/t" "$@" >/dev/null 2>&1
    echo "$(cat "$QXMS_HOME/t") $(cat "$QXMS_HOME/p" 2>/dev/null || echo 0 0)"
  }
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
  { n++; paint[n] = $7 / $3; cpu[n] = $8 / $4; time[n] = $5 / $1; mem[n] = $6 / $2
    op += $3; rp += $7; oc += $4; rc += $8; ot += $1; rt += $5; om += $2; rm += $6 }
  END {
    printf "start-up to shown window, %d alternating runs; ratio = ours/minimal Qt window\n", n
    printf "%-22s %8s %8s %8s   %s\n", "", "min", "median", "max", "mean ours / reference"
    printf "%-22s %s   %.1f ms / %.1f ms\n", "to first paint", summary(paint, n), op / n, rp / n
    printf "%-22s %s   %.1f ms / %.1f ms\n", "CPU to first paint", summary(cpu, n), oc / n, rc / n
    printf "%-22s %s   %.3f s / %.3f s\n", "to the end (leave too)", summary(time, n), ot / n, rt / n
    printf "%-22s %s   %.1f MB / %.1f MB\n", "memory (ref/ours)", summary(mem, n), om / n / 1024, rm / n / 1024
  }'
