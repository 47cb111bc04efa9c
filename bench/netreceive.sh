#!/usr/bin/env bash
# Builds the benchmarks (release) and runs the socket receive-path benchmark inside a fresh
# network namespace with only loopback up. It prints messages per second of our receive path
# and of a plain socket loop on the same machine, and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQXMS_BENCH=ON -DQXMS_TESTS=OFF >/dev/null
cmake --build build-bench --target netreceive_bench -j4
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 build-bench/bench/netreceive_bench "$@"' sh "$@"
