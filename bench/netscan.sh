#!/usr/bin/env bash
# Builds the benchmarks (release, no sanitizers, in their own build folder) and runs the subnet
# probe benchmark beside nmap inside a fresh network namespace with only loopback up.
#   bench/netscan.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v nmap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nmap
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQXMS_BENCH=ON -DQXMS_TESTS=OFF -DQXMS_SANITIZE=OFF >/dev/null
cmake --build build-bench --target netscan_bench -j3
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 build-bench/bench/netscan_bench "$@"' sh "$@"
