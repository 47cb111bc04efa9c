#!/usr/bin/env bash
# Time per byte of our status-dump parser beside `grep -F` searching the same reports for the
# same keys (one forward scan per key set: the floor for reading a reply by key search).
# Usage: bench/statusparser_bench.sh [build dir with -DQXMS_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bin="$build/bench/statusparser_bench"
[ -x "$bin" ] || { echo "build $bin first (cmake -DQXMS_BENCH=ON -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" --write-reports "$work"
printf '%s\n' "MAC Address =" "Host IP Address =" "Net Mask = " "Router IP Address =" "TCP Port =" \
  "DHCP = " "EDID = " ": IN = " ", OUT = " ", Balanced = " "PCM = " >"$work/keys.txt"

ours=$("$bin" --benchmark_min_time=0.2 --benchmark_color=false 2>/dev/null | grep '^status dump')
echo "$ours"

# grep's time per byte on the same text: each report repeated to about 32 MB, so that the
# start-up of the process is small beside the scan.
ns_per_byte_of_grep() {
  local f=$1 big="$work/big.txt" t0 t1 bytes
  cp "$f" "$big"
  while [ "$(stat -c %s "$big")" -lt $((32 << 20)) ]; do cat "$big" "$big" >"$big.2" && mv "$big.2" "$big"; done
  bytes=$(stat -c %s "$big")
  grep -F -c -f "$work/keys.txt" "$big" >/dev/null  # warm the page cache
  t0=$(date +%s%N)
  grep -F -c -f "$work/keys.txt" "$big" >/dev/null || true
  t1=$(date +%s%N)
  awk -v t=$((t1 - t0)) -v b="$bytes" 'BEGIN { printf "%.2f", t / b }'
}

for size in 1024 16384 262144; do
  grep_ns=$(ns_per_byte_of_grep "$work/status_$size.txt")
  our_ns=$(echo "$ours" | awk -v s=$size '$3 == s { print $5 }')
  awk -v s=$size -v o="$our_ns" -v g="$grep_ns" \
    'BEGIN { printf "%7d bytes: ours %6.2f ns/byte, grep -F %6.2f ns/byte, ratio ours/grep %.2f\n", s, o, g, o / g }'
done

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
