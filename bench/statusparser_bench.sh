#!/usr/bin/env bash
# Speed of our status-dump parsers beside `grep -F -c` searching the same reports for the keys
# each parser looks for (one forward scan for the key set: the floor for reading a reply by key
# search). Both sides are whole processes timed the same way, CPU time from start to exit,
# over the same 32 MB of reports ("\r" line ends for ours as the unit sends them, "\n" for grep,
# which reads lines), each writing its count to a file (grep stops at its first match when it
# writes to /dev/null). Runs alternate which side goes first; the ratio is our speed over
# grep's (above 1 = we are faster), min/median/max over the runs. The in-process time per byte
# follows, to show it flat as the reports grow: that is the goal; the whole-process ratio is a
# floor to watch (our process start, the program's libraries, is most of it).
# Usage: bench/statusparser_bench.sh [build dir with the benches, default build: QXMS_BENCH=1 scripts/release_build.sh] [runs, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
[ "$runs" -ge 5 ] || runs=5
bin="$build/bench/statusparser_bench"
[ -x "$bin" ] || { echo "build $bin first (cmake -DQXMS_BENCH=ON -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" --write-reports "$work"
printf '%s\n' "MAC Address =" "Host IP Address =" "Net Mask = " "Router IP Address =" "TCP Port =" \
  "DHCP = " "EDID = " ": IN = " ", OUT = " ", Balanced = " "PCM = " >"$work/keys_status.txt"
printf '%s\n' ": DN=" ", MAC=" ", GID=" ", LINK=" "--       IP=" ", IN=" ", OUT=" ", HPD=" ", VID=" ", MWP=" \
  "--       SWP=" ", SRR=" >"$work/keys_decoder.txt"
printf '%s\n' ": Device ID = " "    , MAC = " "--       IP = " ", IGMP Group = " ", Video Input = " \
  ",  LINK = " >"$work/keys_tables.txt"
sizes="1024 16384 262144"

. bench/processtime.sh
for input in status decoder tables; do
  for size in $sizes; do
    grow "$work/${input}_$size.txt" "$work/big_${input}_$size.txt"
    grow "$work/${input}_$size.cr" "$work/big_${input}_$size.cr"
    cat "$work/big_${input}_$size.txt" "$work/big_${input}_$size.cr" >/dev/null  # warm the page cache
  done
done

# One line per measurement: input size run side ns/byte.
results="$work/results.txt"
for run in $(seq 1 "$runs"); do
  order=$([ $((run % 2)) -eq 1 ] && echo "ours grep" || echo "grep ours")
  for input in status decoder tables; do
    for size in $sizes; do
      for side in $order; do
        if [ "$side" = ours ]; then
          t=$(ns_per_byte "$work/big_${input}_$size.cr" "$bin" --parse-file "$work/big_${input}_$size.cr" "$size")
        else
          t=$(ns_per_byte "$work/big_${input}_$size.txt" grep -F -c -f "$work/keys_$input.txt" "$work/big_${input}_$size.txt")
        fi
        echo "$input $size $run $side $t" >>"$results"
      done
    done
  done
  # Each side's bare start, per byte of the same 32 MB: ours loads the program's libraries.
  : >"$work/empty.txt"
  echo "start 0 $run ours $(ns_per_byte "$work/big_status_1024.cr" "$bin" --parse-file "$work/empty.txt" 1024)" >>"$results"
  echo "start 0 $run grep $(ns_per_byte "$work/big_status_1024.cr" grep -F -c -f "$work/keys_status.txt" "$work/empty.txt")" >>"$results"
done

echo "status dump parsing against grep -F -c, whole processes, $runs alternating runs"
awk '$1 == "start" { s[$4] = s[$4] " " $5 }
  END { for (side in s) { m = split(substr(s[side], 2), a, " "); t = 0; for (i = 1; i <= m; i++) t += a[i]
          printf "bare process start of %s: %.2f ns per byte of the 32 MB (mean)\n", side, t / m } }' "$results"
# The ratios per input and size; with 1, each side's bare start taken off its time.
summary() {
awk -v LESS="$1" '
  $1 == "start" { start[$4 " " $3] = $5; next }
  $4 == "ours" { ours[$1 " " $2 " " $3] = $5 }
  $4 == "grep" { theirs[$1 " " $2 " " $3] = $5 }
  END { for (k in ours) if (k in theirs) { split(k, p, " ")
          r = theirs[k] / ours[k]
          if (LESS) r = (theirs[k] - start["grep " p[3]]) / (ours[k] - start["ours " p[3]])
          print p[1], p[2], ours[k], theirs[k], r } }' \
  "$results" | sort -k1,1 -k2,2n -k5,5g |
  awk '
    { key = $1 " " $2; n[key]++; r[key, n[key]] = $5; o[key] = o[key] " " $3; g[key] = g[key] " " $4
      if (!(key in seen)) { seen[key] = 1; order[++keys] = key } }
    function median(list,   a, m, i, j, t) {
      m = split(list, a, " ")
      for (i = 2; i <= m; i++) for (j = i; j > 1 && a[j] + 0 < a[j - 1] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    END { for (i = 1; i <= keys; i++) { k = order[i]; m = n[k]; split(k, p, " ")
            med = (m % 2) ? r[k, (m + 1) / 2] : (r[k, m / 2] + r[k, m / 2 + 1]) / 2
            printf "%-8s %7d bytes: ours %6.2f ns/byte, grep -F %6.2f ns/byte (medians); ratio ours/grep min %.2f  median %.2f  max %.2f\n",
                   p[1], p[2], median(o[k]), median(g[k]), r[k, 1], med, r[k, m] } }'
}
summary 0
echo "the same, each side's bare start taken off its time:"
summary 1
echo "(ratio = our speed / grep's speed, above 1 = we are faster)"
echo "(a floor to watch, not a goal: our process start, the program's libraries, is most of it;"
echo " the goal is the in-process time per byte, flat as the reports grow)"
echo "in process, time per byte as the reports grow:"
"$bin" --benchmark_min_time=0.1 --benchmark_color=false 2>/dev/null | grep ' x the 1 KB figure'
