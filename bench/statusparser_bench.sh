#!/usr/bin/env bash
# Speed of our status-dump parsers beside `grep -F -c` searching the same reports for the keys
# each parser looks for (one forward scan for the key set: the floor for reading a reply by key
# search). Both sides are whole processes timed the same way, wall time from start to exit,
# over the same 32 MB of reports ("\r" line ends for ours as the unit sends them, "\n" for grep,
# which reads lines), each writing its count to a file (grep stops at its first match when it
# writes to /dev/null). Runs alternate which side goes first; the ratio is our speed over
# grep's (above 1 = we are faster), min/median/max over the runs. The in-process time per byte
# follows, to show it flat as the reports grow.
# Usage: bench/statusparser_bench.sh [build dir with -DQXMS_BENCH=ON, default build-bench] [runs, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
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

# Each report repeated to 32 MB, so that a process start is small beside the work.
grow() {
  cp "$1" "$2"
  while [ "$(stat -c %s "$2")" -lt $((32 << 20)) ]; do cat "$2" "$2" >"$2.2" && mv "$2.2" "$2"; done
}
for input in status decoder tables; do
  for size in $sizes; do
    grow "$work/${input}_$size.txt" "$work/big_${input}_$size.txt"
    grow "$work/${input}_$size.cr" "$work/big_${input}_$size.cr"
    cat "$work/big_${input}_$size.txt" "$work/big_${input}_$size.cr" >/dev/null  # warm the page cache
  done
done

# Wall time of one command, in ns per byte of FILE; its output goes to a file.
ns_per_byte() {
  local file=$1 t0 t1
  shift
  t0=$(date +%s%N)
  "$@" >"$work/out.txt" || true
  t1=$(date +%s%N)
  awk -v t=$((t1 - t0)) -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.4f", t / b }'
}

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
done

echo "status dump parsing against grep -F -c, whole processes, $runs alternating runs"
awk '
  $4 == "ours" { ours[$1 " " $2 " " $3] = $5 }
  $4 == "grep" { theirs[$1 " " $2 " " $3] = $5 }
  END { for (k in ours) if (k in theirs) { split(k, p, " "); print p[1], p[2], ours[k], theirs[k], theirs[k] / ours[k] } }' \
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
echo "(ratio = our speed / grep's speed, above 1 = we are faster)"
echo "in process, time per byte as the reports grow:"
"$bin" --benchmark_min_time=0.1 --benchmark_color=false 2>/dev/null | grep ' x the 1 KB figure'
