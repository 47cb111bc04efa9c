#!/usr/bin/env bash
# Builds the benchmarks (release, no sanitizers, in their own build folder) and runs the
# receive-path benchmark inside a fresh network namespace with only loopback up. For UDP
# replies, TCP replies and controller text it times our whole path (worker, ring, posted
# message, drain, parser) against a plain socket loop receiving the same bytes, and prints
# the ratio ours/reference (above 1 = ours faster) as min/median/max over alternating runs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQXMS_BENCH=ON -DQXMS_TESTS=OFF -DQXMS_SANITIZE=OFF >/dev/null
cmake --build build-bench --target netreceive_bench -j3
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 build-bench/bench/netreceive_bench "$@"' sh "$@"
