#!/usr/bin/env bash
# Brings the bench up to date in the benchmarks' build folder (bench/buildfolder.sh) and runs the
# silent-units benchmark inside a fresh network namespace with only loopback up, where its units
# that are off live on 127.0.16.x. Prints min/median/max over the runs (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/buildfolder.sh silentunits_bench
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 QT_QPA_PLATFORM=offscreen exec "$0" "$@"' \
  "$build/bench/silentunits_bench" "$@"
