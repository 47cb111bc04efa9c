#!/usr/bin/env bash
# Speed of the controller link's reply collection (the prompt test after every byte), alone
# and with the status parse of each reply, beside `grep -F` finding the same prompts in the
# same replies, given as "\n" lines as grep reads them, and beside plain suffix matchers on the
# same bytes (in the program: one keeping a QString, one a byte string; the collection's goal
# is at least 0.67 of the byte string one's speed). Runs alternate between ours and grep; each ratio is our speed
# over the reference's (above 1 = we are faster), min/median/max over the runs.
# Usage: bench/replyparser_bench.sh [build dir with -DQXMS_BENCH=ON, default build-bench] [runs, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-5}
[ "$runs" -ge 5 ] || runs=5
bin="$build/bench/replyparser_bench"
[ -x "$bin" ] || { echo "build $bin first (cmake -DQXMS_BENCH=ON -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" --write-replies "$work"
sizes="1024 16384 65536"

# Each reply repeated to about 32 MB, so that the start-up of grep is small beside the scan.
for size in $sizes; do
  big="$work/big_$size.txt"
  cp "$work/reply_$size.txt" "$big"
  while [ "$(stat -c %s "$big")" -lt $((32 << 20)) ]; do cat "$big" "$big" >"$big.2" && mv "$big.2" "$big"; done
  grep -F -c -f "$work/prompts_0.txt" "$big" >/dev/null || true  # warm the page cache
done

grep_ns_per_byte() {
  local big=$1 prompts=$2 t0 t1
  t0=$(date +%s%N)
  grep -F -c -f "$prompts" "$big" >/dev/null || true
  t1=$(date +%s%N)
  awk -v t=$((t1 - t0)) -v b="$(stat -c %s "$big")" 'BEGIN { printf "%.4f", t / b }'
}

# One line per measurement: case size run ns/byte.
results="$work/results.txt"
for run in $(seq 1 "$runs"); do
  "$bin" --benchmark_min_time=0.1 --benchmark_color=false 2>/dev/null |
    awk -v r="$run" '/ bytes [0-9]+ : / { sub(/ bytes /, "|"); split($0, a, "|"); split(a[2], b, " ");
                      gsub(/ /, "_", a[1]); print a[1], b[1], r, b[3] }' >>"$results"
  for size in $sizes; do
    echo "grep_HC4100 $size $run $(grep_ns_per_byte "$work/big_$size.txt" "$work/prompts_34.txt")" >>"$results"
    echo "grep_scan $size $run $(grep_ns_per_byte "$work/big_$size.txt" "$work/prompts_0.txt")" >>"$results"
  done
done

# ratio CASE REFERENCE: speed of CASE over REFERENCE per run (the same run's figures).
ratio() {
  awk -v c="$1" -v ref="$2" '
    $1 == c   { ours[$2 " " $3] = $4 }
    $1 == ref { theirs[$2 " " $3] = $4 }
    END { for (k in ours) if (k in theirs) { split(k, p, " "); print p[1], theirs[k] / ours[k] } }' "$results" |
    sort -k1,1n -k2,2g |
    awk -v label="$3" '
      { v[$1] = v[$1] " " $2; n[$1]++ }
      END { for (s in v) { m = split(substr(v[s], 2), a, " ");
              med = (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2;
              printf "%7d bytes  %-34s min %6.3f  median %6.3f  max %6.3f\n", s, label, a[1], med, a[m] } }' |
    sort -n
}

median_ns() {
  awk -v c="$1" '$1 == c { print $2, $4 }' "$results" | sort -k1,1n -k2,2g |
    awk -v c="$1" '{ v[$1] = v[$1] " " $2; n[$1]++ }
         END { for (s in v) { m = split(substr(v[s], 2), a, " ");
                 med = (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2;
                 printf "%7d bytes  %-20s median %7.2f ns/byte\n", s, c, med } }' | sort -n
}

echo "reply collection, $runs alternating runs"
for c in prompt_collect scan_collect prompt_collect_per_byte prompt_reply scan_reply suffix_matcher \
         byte_suffix_matcher promptless_text grep_HC4100 grep_scan; do
  median_ns "$c"
done
echo "ratios, our speed / reference speed (above 1 = we are faster):"
ratio prompt_collect byte_suffix_matcher "prompt collect / byte suffix matcher"
ratio scan_collect byte_suffix_matcher "scan collect / byte suffix matcher"
ratio prompt_collect_per_byte byte_suffix_matcher "per byte / byte suffix matcher"
ratio prompt_collect suffix_matcher "prompt collect / QString suffix matcher"
ratio prompt_reply grep_HC4100 "prompt reply + parse / grep -F"
ratio scan_reply grep_scan "scan reply + parse / grep -F (8 prompts)"
echo "goal: reply collection at least 0.67 of the byte suffix matcher's speed, flat per byte"
