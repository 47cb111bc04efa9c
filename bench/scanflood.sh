#!/usr/bin/env bash
# Brings the scan flood bench up to date in the release build (bench/buildfolder.sh) and runs it
# inside a fresh network namespace with only loopback up, without a screen.
#   bench/scanflood.sh [runs] [addresses] [rate a second]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/buildfolder.sh scanflood_bench
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 QT_QPA_PLATFORM=offscreen exec "$0" "$@"' \
  "$build/bench/scanflood_bench" "$@"
