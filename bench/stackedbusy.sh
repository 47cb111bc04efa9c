#!/usr/bin/env bash
# One picture stacked 100,000 times on one core beside a busy loop, against the same pictures side
# by side (each at its own place, not stacked) on one core beside a busy loop too: `picture_bench p`
# (100,000 copies of one picture of 8 x 8, PICTURE_BENCH_SIZE for another size, stacked 1,000 a
# spot at 100 places, or laid side by side), its process and a `while :; do :; done` pinned to
# the same core. With two cores to run on (taskset), the stacked page runs on the first and the
# side by side one on the second at the same time; with one, one after the other. Prints each
# page's lines prefixed by its layout, then whole after (s) and a click right after the show (its
# longest turn, wall and CPU), against what is asked: stacked whole within twice the side by side
# time plus 2 s, the click within 50 ms.
# Usage (inside `unshare -n` with loopback up, as scripts/bench_compare.py runs it):
#   taskset -c 4,5 bash bench/stackedbusy.sh [build dir with the benches, default build] [runs, default 1]
# It runs only what `picture_bench p` has long printed, so scripts/bench_compare.py runs this
# script of the tree it runs from against both commits' builds.
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-1}
bench="$build/bench/picture_bench"
[ -x "$bench" ] || { echo "build $bench first (QXMS_BENCH=1 scripts/release_build.sh --target picture_bench)" >&2; exit 1; }

# The cores this script may use, in order (taskset's list: 4,5 or 4-5).
cores=()
IFS=, read -ra parts <<<"$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status)"
for p in "${parts[@]}"; do
  if [[ $p == *-* ]]; then cores+=($(seq "${p%-*}" "${p#*-}")); else cores+=("$p"); fi
done
first=${cores[0]}
second=${cores[1]:-${cores[0]}}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One page on `core` beside a busy loop on it, which ends with it: its output in $out/<name>.
page() (
  core=$1 name=$2 stack=$3
  taskset -c "$core" sh -c 'while :; do :; done' &
  loop=$!
  trap 'kill "$loop" 2>/dev/null || true' EXIT
  env QT_QPA_PLATFORM=offscreen PICTURE_BENCH_PAINT=100000 PICTURE_BENCH_SIZE="${PICTURE_BENCH_SIZE:-8x8}" \
    PICTURE_BENCH_STACK="$stack" PICTURE_BENCH_RIGHT_AFTER=1 PICTURE_BENCH_PAINT_RUNS=1 \
    taskset -c "$core" "$bench" 5 p >"$out/$name" 2>&1 || echo "picture_bench failed ($?)" >>"$out/$name"
)

for run in $(seq "$runs"); do
  if [ "$first" != "$second" ]; then
    page "$first" stacked 1000 &
    s=$!
    page "$second" side 0 &
    d=$!
    wait "$s" "$d"
    where="stacked on core $first, side by side on core $second at the same time, each beside a busy loop on its core"
  else
    page "$first" stacked 1000
    page "$first" side 0
    where="both on core $first, one after the other, each beside a busy loop on it"
  fi
  sed 's/^/stacked: /' "$out/stacked"
  sed 's/^/side by side: /' "$out/side"
  # From the summary line of each page: whole after (the median of its one run) and a click's
  # longest turn right after the show (wall, CPU).
  figures() {
    sed -n 's/^page of 100000 names.* whole after [0-9.]* \/ \([0-9.]*\) \/ .*right after the show: a click.s longest turn [0-9.]* \/ \([0-9.]*\) \/ [0-9.]* ms (CPU [0-9.]* \/ \([0-9.]*\) \/.*/\1 \2 \3/p' "$1"
  }
  read -r sw sc scc <<<"$(figures "$out/stacked")" || true
  read -r dw dc dcc <<<"$(figures "$out/side")" || true
  echo "run $run: $where"
  if [ -z "${sw:-}" ] || [ -z "${dw:-}" ]; then
    echo "one of the pages printed no summary: see its lines above"
    continue
  fi
  awk -v sw="$sw" -v sc="$sc" -v scc="$scc" -v dw="$dw" -v dc="$dc" -v dcc="$dcc" 'BEGIN {
    bound = 2 * dw / 1000 + 2
    printf "stacked whole after %.1f s, side by side %.1f s: stacked within 2 x side by side + 2 s = %.1f s: %s\n",
      sw / 1000, dw / 1000, bound, sw / 1000 <= bound ? "met" : "missed"
    printf "a click right after the show: stacked %.1f ms (CPU %.1f), side by side %.1f ms (CPU %.1f): within 50 ms: %s\n",
      sc, scc, dc, dcc, sc <= 50 ? "met" : "missed"
  }'
done
