#!/usr/bin/env bash
# Brings the bench up to date in the benchmarks' build folder (bench/buildfolder.sh) and runs the
# subnet probe benchmark beside nmap inside a fresh network namespace with only loopback up.
#   bench/netscan.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v nmap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nmap
. bench/buildfolder.sh netscan_bench
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 exec "$0" "$@"' "$build/bench/netscan_bench" "$@"
