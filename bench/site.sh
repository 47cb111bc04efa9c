#!/usr/bin/env bash
# Brings the site bench and sim_iptv up to date in the benchmarks' build folder
# (bench/buildfolder.sh: the release build, the simulators with it) and runs the bench inside a fresh network
# namespace with only loopback up, without a screen.
#   bench/site.sh [runs] [largest | size,size,...] [shown|closed|both] [cycles]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/buildfolder.sh site_bench sim_iptv
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 QT_QPA_PLATFORM=offscreen exec "$0" "$@"' \
  "$build/bench/site_bench" "$@"
