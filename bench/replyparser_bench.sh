#!/usr/bin/env bash
# Time per byte of the controller link's reply collection (prompt test after every byte)
# beside `grep -F` finding the same prompt in the same replies: the floor for spotting the
# end of a prompt-terminated reply in a byte stream.
# Usage: bench/replyparser_bench.sh [build dir with -DQXMS_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bin="$build/bench/replyparser_bench"
[ -x "$bin" ] || { echo "build $bin first (cmake -DQXMS_BENCH=ON -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" --write-replies "$work"

ours=$("$bin" --benchmark_min_time=0.2 --benchmark_color=false 2>/dev/null | grep -E '^(prompt reply|promptless text) bytes')
echo "$ours"

# grep's time per byte: each reply repeated to about 32 MB so that process start-up is small
# beside the scan.
ns_per_byte_of_grep() {
  local f=$1 big="$work/big.txt" t0 t1 bytes
  cp "$f" "$big"
  while [ "$(stat -c %s "$big")" -lt $((32 << 20)) ]; do cat "$big" "$big" >"$big.2" && mv "$big.2" "$big"; done
  bytes=$(stat -c %s "$big")
  grep -F -c "QX-HC4100>" "$big" >/dev/null  # warm the page cache
  t0=$(date +%s%N)
  grep -F -c "QX-HC4100>" "$big" >/dev/null || true
  t1=$(date +%s%N)
  awk -v t=$((t1 - t0)) -v b="$bytes" 'BEGIN { printf "%.2f", t / b }'
}

for size in 1024 16384 65536; do
  grep_ns=$(ns_per_byte_of_grep "$work/reply_$size.txt")
  our_ns=$(echo "$ours" | awk -v s=$size '$1 == "prompt" && $4 == s { print $6 }')
  awk -v s=$size -v o="$our_ns" -v g="$grep_ns" \
    'BEGIN { printf "%7d bytes: ours %6.2f ns/byte, grep -F %6.2f ns/byte, ratio ours/grep %.2f\n", s, o, g, o / g }'
done
