#!/usr/bin/env bash
# Start and Exit of the program with a toolkit state file of 85,000 keys (935 kB, inside the
# 1 MB bound) beside one that is empty, for one or two builds: each run starts the program, shows
# its window and leaves at once (QXMS_QUIT_AFTER_SHOWN), the close writing the toolbar state into
# the file, which is put back before every run. The four kinds of run take turns under one Xvfb,
# inside a fresh network namespace. A run whose close did not store the state, or lost a key,
# fails the bench. Prints min/median/max of the wall time, the CPU time (every thread) and the
# peak memory, and the large file's cost over the empty one's.
# Usage: bench/toolkitstore.sh [build dir, default build: scripts/release_build.sh] [second build dir] [runs, default 9]
set -euo pipefail
cd "$(dirname "$0")/.."
first=$(realpath "${1:-build}")
second=${2:+$(realpath "$2")}
runs=${3:-9}
[ "$runs" -ge 5 ] || runs=5
for build in "$first" ${second:+"$second"}; do
  [ -x "$build/qxms" ] || { echo "build $build/qxms first (scripts/release_build.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config"
awk 'BEGIN { print "[General]"; for (i = 0; i < 85000; i++) printf "k%d=%03d\n", i, i % 1000 }' >"$work/large.conf"
: >"$work/empty.conf"

# One line per run: "build store wall_s cpu_ms peak_kb".
measure='
  store="$CONFIG/Local AppWizard-Generated Applications/Varnak Corvane.conf"
  mkdir -p "$(dirname "$store")"
  one() {
    cp "$WORK/$2.conf" "$store"
    perf stat -x, -e task-clock -o "$WORK/stat" /usr/bin/time -f "%e %M" -o "$WORK/time" "$1/qxms" >/dev/null 2>&1 || true
    grep -q "^CommandBars=\"\\?@ByteArray(" "$store" || { echo "the close did not store the state ($1, $2)" >&2; exit 1; }
    [ "$(grep -c "^k" "$store")" -eq "$(grep -c "^k" "$WORK/$2.conf")" ] || { echo "keys lost ($1, $2)" >&2; exit 1; }
    echo "$1 $2 $(cut -d" " -f1 "$WORK/time") $(awk -F, "\$3 == \"task-clock\" { printf \"%.0f\", \$1 }" "$WORK/stat") $(cut -d" " -f2 "$WORK/time")"
  }
  one "$FIRST" empty >/dev/null  # warm the caches
  for i in $(seq "$RUNS"); do
    for build in $BUILDS; do
      if [ $((i % 2)) -eq 1 ]; then one "$build" empty; one "$build" large; else one "$build" large; one "$build" empty; fi
    done
  done'
lines=$(QXMS_HOME="$work/home" XDG_CONFIG_HOME="$work/config" CONFIG="$work/config" WORK="$work" FIRST="$first" \
  BUILDS="$first${second:+ $second}" RUNS="$runs" QXMS_QUIT_AFTER_SHOWN=1 unshare -n sh -c '
  ip link set lo up
  xvfb-run -a -s "-screen 0 1600x1000x24" sh -c "$0"' "$measure")

echo "$lines" | awk -v runs="$runs" -v order="$first${second:+ $second}" '
  function sorted(key, col,   n, i, j, t) {
    n = 0
    for (i = 1; i <= rows; i++) if (kind[i] == key) a[++n] = val[i, col]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n
  }
  function median(key, col,   n) { n = sorted(key, col); return a[int((n + 1) / 2)] }
  function summary(key, col, scale, fmt,   n) {
    n = sorted(key, col)
    return sprintf(fmt " " fmt " " fmt, a[1] * scale, a[int((n + 1) / 2)] * scale, a[n] * scale)
  }
  { rows++; kind[rows] = $1 " " $2; val[rows, 3] = $3; val[rows, 4] = $4; val[rows, 5] = $5 }
  END {
    printf "start and Exit, 85,000-key toolkit state file (large) vs an empty one; min / median / max over %d runs\n", runs
    nb = split(order, list, " ")
    for (k = 1; k <= nb; k++) {
      b = list[k]
      printf "%s\n", b
      printf "  %-7s %-26s %-26s %s\n", "", "wall, s", "CPU, s", "peak, MB"
      for (s = 0; s < 2; s++) {
        store = s ? "large" : "empty"
        key = b " " store
        printf "  %-7s %-26s %-26s %s\n", store, summary(key, 3, 1, "%7.2f"), summary(key, 4, 0.001, "%7.2f"),
               summary(key, 5, 1 / 1024, "%6.0f")
      }
      printf "  large over empty (medians): wall %+.2f s, CPU %+.2f s, peak %+.0f MB\n",
             median(b " large", 3) - median(b " empty", 3), (median(b " large", 4) - median(b " empty", 4)) / 1000,
             (median(b " large", 5) - median(b " empty", 5)) / 1024
    }
  }'
