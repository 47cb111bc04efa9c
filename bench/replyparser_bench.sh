#!/usr/bin/env bash
# Speed of the controller link's reply collection (the prompt test after every byte), alone
# and with the status parse of each reply, beside plain suffix matchers given the same pieces
# and the same skip to the next '>' (the collection's goal is at least 0.67 of their speed from
# 16 KB replies on; at 1 KB a fixed cost a reply weighs as much as the copy, a floor to watch),
# and beside `grep -F -c` finding the same prompts in the same replies. Against grep both sides
# are whole processes timed the same way, CPU time from start to exit, over the same 32 MB of
# replies ("\r" line ends for ours as the unit sends them, "\n" for grep, which reads lines),
# each writing its count to a file (grep stops at its first match when it writes to /dev/null).
# Runs alternate which side goes first; each ratio is our speed over the reference's (above 1 =
# we are faster), min/median/max over the runs.
# Usage: bench/replyparser_bench.sh [build dir with the benches, default build: QXMS_BENCH=1 scripts/release_build.sh] [runs, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
[ "$runs" -ge 5 ] || runs=5
bin="$build/bench/replyparser_bench"
[ -x "$bin" ] || { echo "build $bin first (cmake -DQXMS_BENCH=ON -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" --write-replies "$work"
sizes="1024 16384 65536 1048576"

. bench/processtime.sh
for size in $sizes; do
  grow "$work/reply_$size.txt" "$work/big_$size.txt"
  grow "$work/reply_$size.cr" "$work/big_$size.cr"
  cat "$work/big_$size.txt" "$work/big_$size.cr" >/dev/null  # warm the page cache
done

# One line per measurement: case size run ns/byte.
results="$work/results.txt"
in_process() {  # the benchmark cases matching $1, for run $2
  "$bin" --benchmark_filter="$1" --benchmark_min_time=0.1 --benchmark_color=false 2>/dev/null |
    awk -v r="$2" '/ bytes [0-9]+ : / { sub(/ bytes /, "|"); split($0, a, "|"); split(a[2], b, " ");
                   gsub(/ /, "_", a[1]); print a[1], b[1], r, b[3] }' >>"$results"
}
processes() {  # ours and grep as whole processes, for run $1, in the order $2
  for size in $sizes; do
    for side in $2; do
      case $side in
      ours)
        echo "file_prompt $size $1 $(ns_per_byte "$work/big_$size.cr" "$bin" --collect-file "$work/big_$size.cr" "$size" 34)"
        echo "file_scan $size $1 $(ns_per_byte "$work/big_$size.cr" "$bin" --collect-file "$work/big_$size.cr" "$size" 0)" ;;
      grep)
        echo "grep_HC4100 $size $1 $(ns_per_byte "$work/big_$size.txt" grep -F -c -f "$work/prompts_34.txt" "$work/big_$size.txt")"
        echo "grep_scan $size $1 $(ns_per_byte "$work/big_$size.txt" grep -F -c -f "$work/prompts_0.txt" "$work/big_$size.txt")" ;;
      esac
    done
  done >>"$results"
}
for run in $(seq 1 "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then
    in_process 'collect|reply|promptless' "$run"; in_process 'matcher' "$run"; processes "$run" "ours grep"
  else
    in_process 'matcher' "$run"; in_process 'collect|reply|promptless' "$run"; processes "$run" "grep ours"
  fi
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
              printf "%7d bytes  %-40s min %6.3f  median %6.3f  max %6.3f\n", s, label, a[1], med, a[m] } }' |
    sort -n
}

median_ns() {
  awk -v c="$1" '$1 == c { print $2, $4 }' "$results" | sort -k1,1n -k2,2g |
    awk -v c="$1" '{ v[$1] = v[$1] " " $2; n[$1]++ }
         END { for (s in v) { m = split(substr(v[s], 2), a, " ");
                 med = (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2;
                 printf "%7d bytes  %-24s median %8.4f ns/byte\n", s, c, med } }' | sort -n
}

echo "reply collection, $runs alternating runs"
for c in prompt_collect scan_collect prompt_collect_per_byte prompt_reply scan_reply suffix_matcher \
         scan_suffix_matcher suffix_matcher_per_byte promptless_text file_prompt file_scan grep_HC4100 grep_scan; do
  median_ns "$c"
done
echo "ratios, our speed / reference speed (above 1 = we are faster):"
ratio prompt_collect suffix_matcher "prompt collect / suffix matcher"
ratio scan_collect scan_suffix_matcher "scan collect / suffix matcher (8 prompts)"
ratio prompt_collect_per_byte suffix_matcher_per_byte "per byte / suffix matcher per byte"
ratio file_prompt grep_HC4100 "process: reply + parse / grep -F -c"
ratio file_scan grep_scan "process: scan + parse / grep -F -c (8)"
echo "goal: reply collection at least 0.67 of the suffix matcher's speed from 16 KB on, flat per byte; 1 KB replies"
echo "  (a fixed 30-40 ns a reply) and the whole processes against grep (mostly process start) are floors to watch"
