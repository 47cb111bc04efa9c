#!/usr/bin/env bash
# logflood_bench of two builds (a before and an after, or one build twice), run at the same time,
# each on a screen of its own (Xvfb), inside one fresh network namespace; `runs` rounds. Prints
# each run's lines and then, per build and step, min / median / max of the lines written a
# second, the window thread's CPU, the longest turn of the loop and the longest write.
# Usage: bench/logflood.sh BEFORE_BIN AFTER_BIN [runs, default 3] [seconds a step, default 10]
set -euo pipefail
before=$(realpath "$1")
after=$(realpath "$2")
runs=${3:-3}
seconds=${4:-10}
lines=$(BEFORE="$before" AFTER="$after" RUNS="$runs" SECONDS_A_STEP="$seconds" unshare -n sh -c '
  ip link set lo up
  one() { xvfb-run -a -s "-screen 0 1600x1000x24" "$1" "$SECONDS_A_STEP" 2>/dev/null | sed -n "2,\$p" | sed "s/^/$2 /"; }
  for i in $(seq "$RUNS"); do
    one "$BEFORE" before >"/tmp/logflood.$$.before" &
    sleep 3
    one "$AFTER" after >"/tmp/logflood.$$.after"
    wait
    cat "/tmp/logflood.$$.before" "/tmp/logflood.$$.after"
    rm -f "/tmp/logflood.$$.before" "/tmp/logflood.$$.after"
  done')
echo "$lines"
echo "$lines" | awk '
  function summary(key,   n, i, j, t, a) {
    n = count[key]
    for (i = 1; i <= n; i++) a[i] = v[key, i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return sprintf("%8.3g %8.3g %8.3g", a[1], a[int((n + 1) / 2)], a[n])
  }
  { side = $1; step = $2; if (!((side, step) in seen)) { seen[side, step] = 1; order[side, ++steps[side]] = step }
    split("lines cpu turn write", names, " "); vals[1] = $3; vals[2] = $5; vals[3] = $6; vals[4] = $8
    for (k = 1; k <= 4; k++) { key = side SUBSEP step SUBSEP names[k]; n = ++count[key]; v[key, n] = vals[k] } }
  END {
    for (s = 0; s < 2; s++) {
      side = s ? "after" : "before"
      printf "%s: min / median / max over the runs\n", side
      for (i = 1; i <= steps[side]; i++) {
        step = order[side, i]
        printf "  %-24s lines/s %s | CPU s/s %s | turn ms %s | write ms %s\n", step,
          summary(side SUBSEP step SUBSEP "lines"), summary(side SUBSEP step SUBSEP "cpu"),
          summary(side SUBSEP step SUBSEP "turn"), summary(side SUBSEP step SUBSEP "write")
      }
    }
  }'
