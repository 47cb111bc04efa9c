#!/usr/bin/env bash
# switchersfolder_bench of two builds (a before and an after, or one build twice), each run a
# process of its own, the builds taking turns (each first in every other run), offscreen, inside
# a fresh network namespace. Prints min/median/max per build of the start, the longest turn of
# a list read and of an empty step, and the window thread's CPU of a list read.
# Usage: bench/switchersfolder.sh BEFORE_BIN AFTER_BIN [runs, default 5] [files, default 100000] [swt|txt]
set -euo pipefail
before=$(realpath "$1")
after=$(realpath "$2")
runs=${3:-5}
[ "$runs" -ge 5 ] || runs=5
files=${4:-100000}
kind=${5:-swt}
lines=$(BEFORE="$before" AFTER="$after" RUNS="$runs" FILES="$files" KIND="$kind" QT_QPA_PLATFORM=offscreen \
  unshare -n sh -c '
  ip link set lo up
  for i in $(seq "$RUNS"); do
    if [ $((i % 2)) -eq 1 ]; then order="before after"; else order="after before"; fi
    for side in $order; do
      if [ "$side" = before ]; then bin=$BEFORE; else bin=$AFTER; fi
      echo "$side $("$bin" "$FILES" "$KIND" 2>/dev/null | tail -n 1)"
    done
  done')
echo "$lines" | awk -v files="$files" -v kind="$kind" '
  function summary(side, key,   n, i, j, t, a) {
    n = count[side]
    for (i = 1; i <= n; i++) a[i] = v[side, key, i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return sprintf("%9.1f %9.1f %9.1f", a[1], a[int((n + 1) / 2)], a[n])
  }
  { side = $1; n = ++count[side]; for (f = 2; f < NF; f += 2) v[side, $f, n] = $(f + 1); listed[side] = v[side, "listed", n] }
  END {
    printf "Switchers folder of %d %s files; min / median / max over %d runs a build\n", files, kind, count["after"]
    for (s = 0; s < 2; s++) {
      side = s ? "after" : "before"
      printf "%s (names listed: %d)\n", side, listed[side]
      printf "  %-34s %s\n", "start to first list in, ms", summary(side, "start_ms")
      printf "  %-34s %s\n", "  its window-thread CPU, ms", summary(side, "start_cpu_ms")
      printf "  %-34s %s\n", "longest turn, list read, ms", summary(side, "read_turn_ms")
      printf "  %-34s %s\n", "longest turn, empty step, ms", summary(side, "empty_turn_ms")
      printf "  %-34s %s\n", "window-thread CPU, list read, ms", summary(side, "read_cpu_ms")
    }
  }'
