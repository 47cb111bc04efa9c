#!/usr/bin/env bash
# Brings the bench up to date in the benchmarks' build folder (bench/buildfolder.sh) and runs the
# hostile-hosts benchmark inside a fresh network namespace with only loopback up, where the
# listener lives on 127.10.0.1 (the engine's on 127.10.0.2), the hostile hosts on 127.12.0.x,
# the units on 127.13.0.x and the hosts that pass for units on 127.14.0.x.
#   bench/hostilehosts.sh [seconds per case] [runs] [units] [case name filter]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/buildfolder.sh hostilehosts_bench
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 exec "$0" "$@"' \
  "$build/bench/hostilehosts_bench" "$@"
