#!/usr/bin/env bash
# Speed of our status-dump parser beside `grep -F` searching the same reports, given as "\n"
# lines as grep reads them, for the same keys (one forward scan for the key set: the floor for
# reading a reply by key search). Runs alternate between ours and grep; the ratio is our speed
# over grep's (above 1 = we are faster), min/median/max over the runs.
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
  "DHCP = " "EDID = " ": IN = " ", OUT = " ", Balanced = " "PCM = " >"$work/keys.txt"
sizes="1024 16384 262144"

# Each report repeated to about 32 MB, so that the start-up of grep is small beside the scan.
for size in $sizes; do
  big="$work/big_$size.txt"
  cp "$work/status_$size.txt" "$big"
  while [ "$(stat -c %s "$big")" -lt $((32 << 20)) ]; do cat "$big" "$big" >"$big.2" && mv "$big.2" "$big"; done
  grep -F -c -f "$work/keys.txt" "$big" >/dev/null || true  # warm the page cache
done

grep_ns_per_byte() {
  local big=$1 t0 t1
  t0=$(date +%s%N)
  grep -F -c -f "$work/keys.txt" "$big" >/dev/null || true
  t1=$(date +%s%N)
  awk -v t=$((t1 - t0)) -v b="$(stat -c %s "$big")" 'BEGIN { printf "%.4f", t / b }'
}

# One line per measurement: side size run ns/byte.
results="$work/results.txt"
for run in $(seq 1 "$runs"); do
  "$bin" --benchmark_min_time=0.1 --benchmark_color=false 2>/dev/null |
    awk -v r="$run" '/^status dump/ { print "ours", $3, r, $5 }' >>"$results"
  for size in $sizes; do
    echo "grep $size $run $(grep_ns_per_byte "$work/big_$size.txt")" >>"$results"
  done
done

echo "status dump parsing, $runs alternating runs"
awk '
  { ns[$1 " " $2] = ns[$1 " " $2] " " $4; if ($1 == "ours") ours[$2 " " $3] = $4; else theirs[$2 " " $3] = $4 }
  END { for (k in ours) if (k in theirs) { split(k, p, " "); r[p[1]] = r[p[1]] " " theirs[k] / ours[k] }
        for (s in r) print s, substr(ns["ours " s], 2) "|" substr(ns["grep " s], 2) "|" substr(r[s], 2) }' "$results" |
  sort -n |
  awk -F'|' '
    function stats(list,   a, m, i, j, t) {
      m = split(list, a, " ")
      for (i = 2; i <= m; i++) for (j = i; j > 1 && a[j] + 0 < a[j - 1] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      lo = a[1]; hi = a[m]; med = (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    { split($1, h, " "); size = h[1]; sub(/^[0-9]+ /, "", $1)
      stats($1); o = med; stats($2); g = med; stats($3)
      printf "%7d bytes: ours %6.2f ns/byte, grep -F %6.2f ns/byte (medians); ratio ours/grep min %.2f  median %.2f  max %.2f\n",
             size, o, g, lo, med, hi }'
echo "(ratio = our speed / grep's speed, above 1 = we are faster)"

# grep's time per byte over one report repeated to about 32 MB.
ns_per_byte_of_grep() {
  local f=$1 big="$work/big.txt"
  cp "$f" "$big"
  while [ "$(stat -c %s "$big")" -lt $((32 << 20)) ]; do cat "$big" "$big" >"$big.2" && mv "$big.2" "$big"; done
  grep -F -c -f "$work/keys.txt" "$big" >/dev/null || true  # warm the page cache
  grep_ns_per_byte "$big"
}

# The NV540 decoder's dump and the controller's tables: five alternating runs of ours and of
# `grep -F` with the keys each parser looks for, the ratio printed as our speed over grep's
# (above 1 = we are faster), min/median/max per size.
printf '%s\n' ": DN=" ", MAC=" ", GID=" ", LINK=" "--       IP=" ", IN=" ", OUT=" ", HPD=" ", VID=" ", MWP=" \
  "--       SWP=" ", SRR=" >"$work/keys_decoder.txt"
printf '%s\n' ": Device ID = " "    , MAC = " "--       IP = " ", IGMP Group = " ", Video Input = " \
  ",  LINK = " >"$work/keys_tables.txt"
for input in decoder tables; do
  bench=$([ "$input" = decoder ] && echo BM_ParseDecoderReport || echo BM_ParseControllerTables)
  for size in 1024 16384 262144; do
    ratios=()
    cp "$work/keys_$input.txt" "$work/keys.txt"
    tr '\r' '\n' <"$work/${input}_$size.txt" >"$work/${input}_${size}_lines.txt"  # grep reads "\n" lines
    for run in 1 2 3 4 5; do
      our_ns=$("$bin" --benchmark_filter="^$bench/$size\$" --benchmark_min_time=0.1 --benchmark_color=false 2>/dev/null |
        awk '/ns per byte/ { print $(NF-9) }')
      grep_ns=$(ns_per_byte_of_grep "$work/${input}_${size}_lines.txt")
      ratios+=("$(awk -v o="$our_ns" -v g="$grep_ns" 'BEGIN { printf "%.3f", g / o }')")
    done
    sorted=$(printf '%s\n' "${ratios[@]}" | sort -g | tr '\n' ' ')
    echo "$input $size bytes: speed ours/grep -F min/median/max $(echo "$sorted" | awk '{ printf "%s / %s / %s", $1, $3, $5 }')"
  done
done
