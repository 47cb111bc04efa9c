#!/usr/bin/env bash
# Brings the site bench and sim_iptv up to date in the benchmarks' build folder
# (bench/buildfolder.sh, with the simulators on) and runs the bench inside a fresh network
# namespace with only loopback up, without a screen.
#   bench/site.sh [runs] [largest | size,size,...] [shown|closed|both] [cycles]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${QXMS_BENCH_BUILD:-build-bench}")
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "QXMS_SIMS:BOOL=ON" "$build/CMakeCache.txt"; then
  cmake -S . -B "$build" -DQXMS_SIMS=ON >/dev/null
fi
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQXMS_BENCH=ON \
  -DQXMS_TESTS=OFF -DQXMS_SIMS=ON >/dev/null
. bench/buildfolder.sh site_bench sim_iptv
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 QT_QPA_PLATFORM=offscreen exec "$0" "$@"' \
  "$build/bench/site_bench" "$@"
