#!/usr/bin/env bash
# Brings the bench up to date in the benchmarks' build folder (bench/buildfolder.sh) and runs the
# receive-path benchmark inside a fresh network namespace with only loopback up. For UDP
# replies, TCP replies and controller text it times our whole path (worker, ring, posted
# message, drain, parser) against a plain socket loop receiving the same bytes, and prints
# the ratio ours/reference (above 1 = ours faster) as min/median/max over alternating runs.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/buildfolder.sh netreceive_bench
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 exec "$0" "$@"' "$build/bench/netreceive_bench" "$@"
